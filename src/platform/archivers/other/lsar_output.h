#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// What "lsar -t" printed about an archive.
struct LsarTestLines {
  std::string format;                 ///< "RAR", "RAR 5", "ARC", "Zoo"; empty: not recognised
  std::vector<std::string> damaged;   ///< "NAME: Checksum failed!" and the like
  std::vector<std::string> untested;  ///< "NAME: Unsupported!" and the like
  int passed = 0;                     ///< members that ended "OK."
  bool volume_set = false;            ///< "(7 volumes)": the members span several files
};

/// Reads the lines of "lsar -t" on one archive: the first names its format after the
/// archive's name ("x.rar: RAR (7 volumes)"), then one line per member ending in its result.
/// A failure to unpack or a wrong checksum is damage; a method or encryption lsar does not
/// handle is no verdict.
LsarTestLines ParseLsarTest(std::string_view text);

/// A member as "lsar -ja" lists it.
struct LsarMember {
  std::uint64_t index = 0;
  std::string name;  ///< as stored, "/" between folders; \u escapes decoded for ASCII only
  std::uint64_t size = 0;
  /// Where the member's stored data ends in its file (offset plus compressed size); 0 when
  /// the listing does not say.
  std::uint64_t data_end = 0;
  bool is_regular = true;  ///< false for a folder, a link, a resource fork, a deleted entry
};

/// The members of "lsar -ja"'s listing, in order; nothing when the text is not such a
/// listing. Names holding characters outside ASCII keep a "?" for each.
std::optional<std::vector<LsarMember>> ParseLsarListing(std::string_view json);

}  // namespace quillar
