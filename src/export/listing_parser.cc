#include "export/listing_parser.h"

#include <cstring>

namespace quillar {
namespace {

constexpr std::string_view kPlaceholder = "== No Description Found ==";
// Where the description starts, on the first line and on continuation lines alike.
constexpr std::size_t kTextColumn = 33;

bool IsContinuationOrSeparator(std::string_view line) {
  // 31 blanks, "|" and a blank: four words of eight bytes (the last two overlap).
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  if (line.size() < kTextColumn || line[31] != '|' || line[32] != ' ') return false;
  std::uint64_t words[4];
  std::memcpy(&words[0], line.data(), 8);
  std::memcpy(&words[1], line.data() + 8, 8);
  std::memcpy(&words[2], line.data() + 16, 8);
  std::memcpy(&words[3], line.data() + 23, 8);
  return ((words[0] ^ kBlanks) | (words[1] ^ kBlanks) | (words[2] ^ kBlanks) |
          (words[3] ^ kBlanks)) == 0;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string_view Column(std::string_view line, std::size_t from, std::size_t to) {
  if (from >= line.size()) return {};
  return line.substr(from, to - from);
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The size in columns 14-21, right-aligned behind blanks, columns 22-23 blank.
std::optional<std::uint64_t> ReadSize(std::string_view line, const char*& problem) {
  const std::string_view field = Column(line, 13, 21);
  const std::string_view digits = TrimBlanks(field);
  const bool right_aligned = !digits.empty() && field.size() == 8 &&
                             digits.data() + digits.size() == field.data() + field.size();
  if (!AllDigits(digits) || !right_aligned || TrimBlanks(Column(line, 21, 23)) != "" ||
      digits.size() > 19) {
    problem = "no size in columns 14-21";
    return std::nullopt;
  }
  std::uint64_t size = 0;
  for (char c : digits) size = size * 10 + static_cast<std::uint64_t>(c - '0');
  return size;
}

// The date MM-DD-YY of columns 24-31 in ISO 8601, columns 32-33 blank. Years 80 to 99 are
// the 1900s, 00 to 79 the 2000s.
std::string_view ReadDate(std::string_view line, char (&iso)[10], const char*& problem) {
  const std::string_view field = Column(line, 23, 31);
  const auto number = [&](std::size_t at) {
    return (field[at] - '0') * 10 + (field[at + 1] - '0');
  };
  const bool shaped = field.size() == 8 && field[2] == '-' && field[5] == '-' &&
                      AllDigits(field.substr(0, 2)) && AllDigits(field.substr(3, 2)) &&
                      AllDigits(field.substr(6, 2)) && TrimBlanks(Column(line, 31, 33)) == "";
  if (!shaped || number(0) < 1 || number(0) > 12 || number(3) < 1 || number(3) > 31) {
    problem = "no date MM-DD-YY in columns 24-31";
    return {};
  }
  const char* century = number(6) >= 80 ? "19" : "20";
  const char form[10] = {century[0], century[1], field[6], field[7], '-',
                         field[0],   field[1],   '-',      field[3], field[4]};
  std::memcpy(iso, form, sizeof form);
  return std::string_view(iso, sizeof iso);
}

// Whether one of eight bytes is below 32: such a byte sets the high bit of its place in the
// difference, and no byte of 32 or more does where its own high bit is clear.
bool HasControl(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return ((word - kOnes * 32) & ~word & kOnes * 0x80) != 0;
}

// The column (from 1) of the first control character, 0 for none. The words are tested
// first, the last one overlapping the one before it; only a line that holds one is looked
// at byte by byte.
std::size_t ControlColumn(std::string_view line) {
  bool found = line.size() < 8;
  for (std::size_t i = 0; !found && i + 8 <= line.size(); i += 8) found = HasControl(&line[i]);
  if (!found && HasControl(&line[line.size() - 8])) found = true;
  if (!found) return 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (static_cast<unsigned char>(line[i]) < 32) return i + 1;
  }
  return 0;
}

}  // namespace

void ListingParser::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      const std::size_t room = kLongestLine + 1 - partial_.size();
      if (bytes.size() > room) partial_too_long_ = true;
      partial_.append(bytes.substr(0, std::min(room, bytes.size())));
      return;
    }
    const std::size_t end =
        static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (!partial_.empty() || partial_too_long_) {
      const std::size_t room = kLongestLine + 1 - partial_.size();
      if (line.size() > room) partial_too_long_ = true;
      partial_.append(line.substr(0, std::min(room, line.size())));
      Line(partial_, true);
      partial_.clear();
      partial_too_long_ = false;
    } else {
      Line(line, true);
    }
  }
}

void ListingParser::Finish() {
  // A DOS end-of-file mark after the last line is no line.
  if (!partial_.empty() && partial_ != "\x1A") Line(partial_, false);
  partial_.clear();
  if (in_record_) CloseRecord(true);
}

void ListingParser::Line(std::string_view line, bool ended) {
  ++line_number_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string problem_text;
  const char* problem = nullptr;
  if (!ended) {
    problem = "the last line has no line end";
  } else if (line.size() > kLongestLine || partial_too_long_) {
    problem = "a line longer than 65536 bytes; the rest of it is left out";
    line = line.substr(0, kLongestLine);
  } else if (const std::size_t column = ControlColumn(line); column != 0) {
    problem_text = "a control character in column " + std::to_string(column);
    problem = problem_text.c_str();
  }

  if (IsContinuationOrSeparator(line)) {
    if (!in_record_) {
      events_.Problem(line_number_, "a line that is no part of a record");
      return;
    }
    if (problem) events_.Problem(line_number_, problem);
    if (line.size() == kTextColumn) {
      CloseRecord(false);
    } else {
      events_.DescriptionLine(line.substr(kTextColumn));
      ++description_lines_;
    }
    return;
  }
  // The first line of a record always reaches column 33, where its description starts.
  if (line.size() < kTextColumn || line.front() == ' ') {
    events_.Problem(line_number_,
                    problem && !ended ? problem : "a line that is no part of a record");
    return;
  }
  FirstLine(line, problem);
}

void ListingParser::FirstLine(std::string_view line, const char* problem) {
  if (in_record_) CloseRecord(true);
  RecordHead head;
  head.line = line_number_;
  head.name = Column(line, 0, 13);
  head.name = head.name.substr(0, head.name.find_last_not_of(' ') + 1);
  const char* size_problem = nullptr;
  const char* date_problem = nullptr;
  head.size = ReadSize(line, size_problem);
  head.date = ReadDate(line, date_, date_problem);
  // One report for the line: the first of its faults.
  if (problem == nullptr && line[12] != ' ') {
    problem = "a name that runs into column 13";
  }
  if (problem == nullptr) problem = size_problem ? size_problem : date_problem;
  if (problem) events_.Problem(line_number_, problem);

  in_record_ = true;
  record_line_ = line_number_;
  description_lines_ = 0;
  events_.BeginRecord(head);
  first_is_placeholder_ = false;
  if (line.size() > kTextColumn) {
    const std::string_view text = line.substr(kTextColumn);
    first_is_placeholder_ = text == kPlaceholder;
    events_.DescriptionLine(text);
    description_lines_ = 1;
  }
}

void ListingParser::CloseRecord(bool torn) {
  if (torn) events_.Problem(record_line_, "a record without its separator line");
  events_.EndRecord(first_is_placeholder_ && description_lines_ == 1);
  in_record_ = false;
}

}  // namespace quillar
