/*
 * Turns the text lsar prints into values, with one parser for its test lines and one for its JSON
 * listing. The test parser takes the format from the first line and sorts later results into
 * passed, untested or damaged. The JSON parser is a recursive descent over one view with a single
 * cursor, at_, which its methods move only forward. A failure at any level passes up as an empty
 * result, so a listing comes back whole or not at all.
 */
#include "platform/archivers/other/lsar_output.h"

#include <cstddef>

namespace quillar {
namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// One member's line: "NAME... RESULT". The name itself may hold "... ".
void TakeMemberLine(std::string_view line, LsarTestLines& lines) {
  // Split at the last mark: "A... B.DAT... OK." gives the name "A... B.DAT" and the result "OK.".
  // A line without a mark is no result and is not counted.
  const std::size_t mark = line.rfind("... ");
  if (mark == std::string_view::npos) return;
  const std::string_view name = line.substr(0, mark);
  const std::string_view result = line.substr(mark + 4);
  const std::string entry = std::string(name) + ": " + std::string(result);
  if (result == "OK.") {
    ++lines.passed;
  } else if (result == "Unsupported!" || result.find("password") != std::string_view::npos ||
             result.find("Password") != std::string_view::npos) {
    lines.untested.push_back(entry);
  } else if (!result.empty()) {
    // A wording not known above counts as damage; only an empty result is left out.
    lines.damaged.push_back(entry);
  }
}

}  // namespace

LsarTestLines ParseLsarTest(std::string_view text) {
  LsarTestLines lines;
  bool first = true;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Otherwise "OK." with a carriage return behind it would miss the exact comparison and count
    // as damage.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      // "NAME: FORMAT" or "NAME: FORMAT (7 volumes)"; an error reads as a sentence.
      const std::size_t colon = line.rfind(": ");
      if (colon == std::string_view::npos) continue;
      std::string_view format = line.substr(colon + 2);
      if (EndsWith(format, ".")) continue;
      if (EndsWith(format, ")")) {
        const std::size_t open = format.rfind(" (");
        if (open != std::string_view::npos) {
          // Looked up before the cut: "RAR (7 volumes)" sets volume_set and leaves "RAR"; another
          // note in brackets is cut off too but leaves volume_set false.
          lines.volume_set = format.find("volumes") != std::string_view::npos;
          format = format.substr(0, open);
        }
      }
      lines.format = std::string(format);
      continue;
    }
    TakeMemberLine(line, lines);
  }
  return lines;
}

namespace {

// A small reader of the JSON that lsar prints: objects, arrays, strings, numbers and the
// three words. Nesting is bounded, so a hostile listing cannot exhaust the stack.
class Json {
 public:
  explicit Json(std::string_view text) : text_(text) {}

  // Gives nothing both for broken JSON and for an object without "lsarContents"; an empty contents
  // array gives an empty list instead. Text after the closing brace is not looked at.
  std::optional<std::vector<LsarMember>> Listing() {
    std::optional<std::vector<LsarMember>> members;
    if (!Expect('{')) return std::nullopt;
    if (Peek('}')) return members;
    do {
      std::optional<std::string> key = String();
      if (!key || !Expect(':')) return std::nullopt;
      if (*key == "lsarContents") {
        members = Contents();
        if (!members) return std::nullopt;
      } else if (!Skip(0)) {
        return std::nullopt;
      }
    } while (Expect(','));
    if (!Expect('}')) return std::nullopt;
    return members;
  }

 private:
  static constexpr int kDeepest = 64;

  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }
  // Despite the name, a match is consumed; without one only the blanks are passed.
  bool Peek(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Expect(char c) { return Peek(c); }

  std::optional<std::string> String() {
    Blanks();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          unsigned value = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            value <<= 4;
            if (h >= '0' && h <= '9') {
              value |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
              value |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
              value |= static_cast<unsigned>(h - 'A' + 10);
            } else {
              return std::nullopt;
            }
          }
          // A name is used only when it is a DOS name; anything else marks it unusable.
          out += value >= 0x20 && value < 0x7F ? static_cast<char>(value) : '?';
          break;
        }
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        default:
          out += e;
      }
    }
    return std::nullopt;
  }

  // A number, or the words; their text.
  std::optional<std::string> Scalar() {
    Blanks();
    // Stops before the delimiter and leaves it for the caller's Expect; the word itself is not
    // checked.
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view(",}] \n\r\t").find(text_[at_]) == npos) ++at_;
    if (at_ == start) return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  // Steps over one value of whatever kind, checking its structure, so that at_ stands right after
  // it.
  bool Skip(int depth) {
    if (depth > kDeepest) return false;
    Blanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return String().has_value();
    if (c == '{' || c == '[') {
      ++at_;
      const char close = c == '{' ? '}' : ']';
      if (Peek(close)) return true;
      do {
        if (c == '{' && (!String() || !Expect(':'))) return false;
        if (!Skip(depth + 1)) return false;
      } while (Expect(','));
      return Expect(close);
    }
    return Scalar().has_value();
  }

  // Reads the leading digits only: "12.5" gives 12, "-3" and "null" give 0.
  static std::uint64_t Number(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return value;
      // The bound leaves room for a last digit of 9, so the next step cannot wrap.
      // 1844674407370955160 still passes; 1844674407370955161 gives UINT64_MAX whatever digit
      // follows.
      if (value > (UINT64_MAX - 9) / 10) return UINT64_MAX;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
  }

  // Any other text counts as true, so an unexpected word makes a member non-regular.
  static bool Truth(const std::string& text) {
    return text != "0" && text != "false" && text != "null";
  }

  std::optional<LsarMember> Member() {
    if (!Expect('{')) return std::nullopt;
    LsarMember member;
    // Tells a missing index from an index of 0; a member without one fails the whole listing.
    bool has_index = false;
    if (Peek('}')) return std::nullopt;
    do {
      std::optional<std::string> key = String();
      if (!key || !Expect(':')) return std::nullopt;
      Blanks();
      if (*key == "XADFileName") {
        std::optional<std::string> name = String();
        if (!name) return std::nullopt;
        member.name = std::move(*name);
        // In a do-while, continue goes to the condition, so the comma after the value is still
        // consumed.
        continue;
      }
      const bool wanted =
          *key == "XADIndex" || *key == "XADFileSize" || *key == "XADDataOffset" ||
          *key == "XADCompressedSize" || *key == "XADIsDirectory" || *key == "XADIsLink" ||
          *key == "XADIsResourceFork" || *key == "ZooIsDeleted" || *key == "XADIsHardLink" ||
          *key == "XADIsCharacterDevice" || *key == "XADIsBlockDevice" || *key == "XADIsFIFO";
      // A wanted key with a string or a container for its value is stepped over like an unknown
      // one, leaving the member's field as it was. Blanks() above has put at_ on the value's first
      // character for this test.
      if (!wanted ||
          (at_ < text_.size() && (text_[at_] == '{' || text_[at_] == '[' || text_[at_] == '"'))) {
        if (!Skip(1)) return std::nullopt;
        continue;
      }
      std::optional<std::string> value = Scalar();
      if (!value) return std::nullopt;
      if (*key == "XADIndex") {
        member.index = Number(*value);
        has_index = true;
      } else if (*key == "XADFileSize") {
        member.size = Number(*value);
      } else if (*key == "XADDataOffset" || *key == "XADCompressedSize") {
        const std::uint64_t part = Number(*value);
        // Offset and packed size are added in whichever order they come: 100 and 40 give 140. A
        // sum that would wrap is held at UINT64_MAX, so it cannot look small.
        member.data_end = part > UINT64_MAX - member.data_end ? UINT64_MAX : member.data_end + part;
      } else if (Truth(*value)) {
        // The keys left are all flags; one true flag is enough, and no later false one restores
        // is_regular.
        member.is_regular = false;
      }
    } while (Expect(','));
    if (!Expect('}') || !has_index) return std::nullopt;
    return member;
  }

  std::optional<std::vector<LsarMember>> Contents() {
    if (!Expect('[')) return std::nullopt;
    std::vector<LsarMember> members;
    if (Peek(']')) return members;
    do {
      std::optional<LsarMember> member = Member();
      if (!member) return std::nullopt;
      members.push_back(std::move(*member));
    } while (Expect(','));
    if (!Expect(']')) return std::nullopt;
    return members;
  }

  static constexpr std::size_t npos = std::string_view::npos;
  // A view of the caller's text, which must outlive the parser.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::vector<LsarMember>> ParseLsarListing(std::string_view json) {
  return Json(json).Listing();
}

}  // namespace quillar
