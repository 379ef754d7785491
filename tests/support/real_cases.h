#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quillar::testing {

/// The folder of real-world archives named by QUILLAR_REALCASES; nothing when the variable is
/// unset or names no directory. The collection lives outside the repository, so a bare clone
/// runs without it.
inline std::optional<std::filesystem::path> RealCasesDir() {
  const char* value = std::getenv("QUILLAR_REALCASES");
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_directory(value, ec)) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace quillar::testing

/// Skips the current test unless QUILLAR_REALCASES names the real-world collection.
#define QUILLAR_NEED_REALCASES()                                                  \
  do {                                                                            \
    if (!::quillar::testing::RealCasesDir()) {                                    \
      GTEST_SKIP() << "QUILLAR_REALCASES is unset or names no directory; set it " \
                      "to the real-world archive collection to run this case";    \
    }                                                                             \
  } while (false)
