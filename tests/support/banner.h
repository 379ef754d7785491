#pragma once

#include <string>

namespace quillar::testing {

/// The banner as the console shows it, each line after the colour marks `colour` gives for
/// it: ANSI sequences for the program's output, "{15/0}" marks for the fake platform's.
inline std::string Banner(std::string (*colour)(int foreground, int background)) {
  return "\n" + colour(15, 0) + "QUILLAR Version 1.13\n" + colour(7, 0) +
         "Keeps the description listing FILE.LST of a directory of ZIP and ARJ archives\n" +
         colour(8, 0) + "Free software under the MIT licence\n\n";
}

}  // namespace quillar::testing
