#include "platform/dos/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/dos/ascii.h"

namespace quillar {
namespace {

constexpr std::size_t kNameWidth = 8;
constexpr std::size_t kExtensionWidth = 3;

// The characters DOS allows in a file name, less "%" (a variable reference in a batch
// file) and bytes above 127 (a host name in UTF-8 would show as noise in code page 437).
constexpr bool IsDosCharByRule(char c) {
  if (IsAsciiLetter(c) || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '-':
    case '@':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

// The rule as a table: every name of every walk is asked about, a character at a time.
constexpr std::array<bool, 256> kDosChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = IsDosCharByRule(static_cast<char>(c));
  return table;
}();

bool IsDosChar(char c) { return kDosChars[static_cast<unsigned char>(c)]; }

// A host file with a device's name would be taken for the device by every command.
bool IsDeviceName(std::string_view name_part) {
  static constexpr std::array<std::string_view, 23> kDevices = {
      "CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1", "COM2", "COM3",
      "COM4", "COM5", "COM6", "COM7", "COM8",   "COM9", "LPT1", "LPT2",
      "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",   "LPT8", "LPT9"};
  // Compared letter by letter: every name of a walk is asked about, and most are no device,
  // most of them told by their length alone.
  const std::size_t length = name_part.size();
  if (length != 3 && length != 4 && length != 6) return false;
  for (std::string_view device : kDevices) {
    if (device.size() == name_part.size() &&
        std::equal(device.begin(), device.end(), name_part.begin(),
                   [](char d, char c) { return d == ToUpperAscii(c); })) {
      return true;
    }
  }
  return false;
}

std::uint64_t Fnv1a(std::string_view text, unsigned attempt) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  };
  for (char c : text) mix(static_cast<unsigned char>(c));
  if (attempt > 0) {
    mix(0);  // keeps "ab" + attempt apart from a host name that ends in those bytes
    for (unsigned a = attempt; a > 0; a >>= 8) mix(static_cast<unsigned char>(a & 0xff));
  }
  // A final avalanche so that names differing in their last byte spread over all digits.
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return hash;
}

// The legal characters of a piece of a host name, upper-cased, at most `limit` of them.
std::string LegalPart(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    if (IsDosChar(c) && c != '~') out += ToUpperAscii(c);
  }
  return out;
}

// Expands one part of a pattern to a fixed width as DOS does: "*" fills the rest with "?".
// Returns false when a part of the pattern is wider than the part it is matched against.
bool ExpandPart(std::string_view pattern, std::size_t width, std::string& out) {
  out.clear();
  for (char c : pattern) {
    if (c == '*') {
      out.append(width > out.size() ? width - out.size() : 0, '?');
      return true;
    }
    out += ToUpperAscii(c);
  }
  if (out.size() > width) return false;
  out.append(width - out.size(), ' ');
  return true;
}

bool MatchPart(std::string_view pattern, std::string_view name, std::size_t width) {
  const std::size_t w = name.size() > width ? name.size() : width;
  std::string expanded;
  if (!ExpandPart(pattern, w, expanded)) return false;
  std::string padded = ToUpperAscii(name);
  padded.append(w - padded.size(), ' ');
  for (std::size_t i = 0; i < w; ++i) {
    if (expanded[i] != '?' && expanded[i] != padded[i]) return false;
  }
  return true;
}

void SplitAtPoint(std::string_view name, std::size_t point, std::string_view& base,
                  std::string_view& extension) {
  if (point == std::string_view::npos) {
    base = name;
    extension = {};
  } else {
    base = name.substr(0, point);
    extension = name.substr(point + 1);
  }
}

}  // namespace

bool IsDosName(std::string_view host_name) {
  // One pass: the characters, and where the only point is.
  std::size_t point = std::string_view::npos;
  for (std::size_t i = 0; i < host_name.size(); ++i) {
    const char c = host_name[i];
    if (c == '.') {
      if (point != std::string_view::npos) return false;  // more than one point
      point = i;
    } else if (!IsDosChar(c)) {
      return false;
    }
  }
  std::string_view base, extension;
  SplitAtPoint(host_name, point, base, extension);
  if (base.empty() || base.size() > kNameWidth) return false;
  if (point != std::string_view::npos && (extension.empty() || extension.size() > kExtensionWidth))
    return false;
  return !IsDeviceName(base);
}

std::string DosAlias(std::string_view host_name, unsigned attempt) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // A leading point (a hidden host file) is not the start of an extension.
  std::string_view name = host_name;
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  std::string_view base, extension;
  SplitAtPoint(name, name.rfind('.'), base, extension);

  std::string alias = LegalPart(base, 2);
  std::uint64_t hash = Fnv1a(host_name, attempt);
  while (alias.size() < 6) {
    alias += kDigits[hash % 36];
    hash /= 36;
  }
  alias += '~';
  alias += static_cast<char>('1' + hash % 9);
  const std::string ext = LegalPart(extension, kExtensionWidth);
  if (!ext.empty()) alias += '.' + ext;
  return alias;
}

std::string DosNameFor(std::string_view host_name, bool force_alias) {
  if (!force_alias && IsDosName(host_name)) return ToUpperAscii(host_name);
  return DosAlias(host_name, 0);
}

std::string NormaliseDosName(std::string_view name) {
  auto drop_blanks = [&name] {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  };
  drop_blanks();
  // "README.   " is how the fixed columns of a listing give a name without extension.
  // Names made of points only ("..", "...") are kept as they are.
  if (!name.empty() && name.back() == '.' &&
      name.find_first_not_of('.') != std::string_view::npos) {
    name.remove_suffix(1);
    drop_blanks();
  }
  return ToUpperAscii(name);
}

bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name) {
  if (dos_name.empty() || dos_name == "." || dos_name == "..") return false;
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  SplitAtPoint(pattern, pattern.rfind('.'), pattern_base, pattern_ext);
  SplitAtPoint(dos_name, dos_name.rfind('.'), name_base, name_ext);
  return MatchPart(pattern_base, name_base, kNameWidth) &&
         MatchPart(pattern_ext, name_ext, kExtensionWidth);
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace quillar
