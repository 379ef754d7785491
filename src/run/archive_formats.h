#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// An archive format beside ZIP and ARJ that the run can test and describe when the sysop
/// asks for it, with the start of its two command lines (the archive's path follows).
struct OtherFormat {
  std::string_view extension;
  std::string_view test;     ///< "LHA t "
  std::string_view extract;  ///< "LHA e "
};

inline constexpr std::array<OtherFormat, 7> kOtherFormats = {{
    {"LZH", "LHA t ", "LHA e "},
    {"LHA", "LHA t ", "LHA e "},
    {"LZS", "LHA t ", "LHA e "},
    {"ARC", "ARC t ", "ARC e "},
    {"PAK", "PAK t ", "PAK e "},
    {"ZOO", "ZOO -test ", "ZOO e "},
    {"RAR", "UNRAR t ", "UNRAR e "},
}};

/// The format of a listed extension when `enabled` (the extensions QUILLAR_FORMATS names)
/// holds it; nothing otherwise, and always nothing for ZIP and ARJ, which are handled anyway.
inline const OtherFormat* EnabledFormat(const std::vector<std::string>& enabled,
                                        std::string_view extension) {
  if (std::find(enabled.begin(), enabled.end(), extension) == enabled.end()) return nullptr;
  for (const OtherFormat& format : kOtherFormats) {
    if (format.extension == extension) return &format;
  }
  return nullptr;
}

/// True for an extension the setting may name: ZIP, ARJ and those of kOtherFormats.
inline bool KnownFormat(std::string_view extension) {
  if (extension == "ZIP" || extension == "ARJ") return true;
  return std::any_of(kOtherFormats.begin(), kOtherFormats.end(),
                     [extension](const OtherFormat& f) { return f.extension == extension; });
}

}  // namespace quillar
