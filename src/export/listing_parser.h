#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillar {

/// The first line of a FILE.LST record, its fields cut out of their columns.
struct RecordHead {
  std::uint64_t line = 0;             ///< the line's number in the file, from 1
  std::string_view name;              ///< columns 1-13 without the blanks after the name
  std::optional<std::uint64_t> size;  ///< nothing when columns 14-23 hold no number
  std::string_view date;              ///< ISO 8601 ("1994-05-31"); empty for no MM-DD-YY
};

/// What a FILE.LST reads as, in the order of the file. The views live for the call only.
class ListingEvents {
 public:
  virtual ~ListingEvents() = default;
  /// A record starts.
  virtual void BeginRecord(const RecordHead& head) = 0;
  /// One description line of the open record, code page 437 bytes as in the file.
  virtual void DescriptionLine(std::string_view text) = 0;
  /// The open record ends; `placeholder` when its only description line is the placeholder.
  virtual void EndRecord(bool placeholder) = 0;
  /// A line of the file that does not read as its place in a record requires, `what` in
  /// plain words: one call for what the line holds, and one more for the first line of a
  /// record that ends without its separator.
  virtual void Problem(std::uint64_t line, std::string_view what) = 0;
};

/// Reads FILE.LST as it arrives, piece by piece, in constant memory: a record's first line
/// (name, size and date in columns 1-33, the first description line from column 34), a
/// continuation line for each further description line (31 blanks, "| ", the text) and the
/// separator (31 blanks and "| ") that ends it. Lines end in CR LF; a line feed alone is
/// taken as well.
class ListingParser {
 public:
  explicit ListingParser(ListingEvents& events) : events_(events) {}

  /// The next bytes of the file.
  void Feed(std::string_view bytes);
  /// The end of the file: a last line without its line end and a record without its
  /// separator are reported, and what they hold is given as well.
  void Finish();

  /// The longest line kept; the rest of a longer line is reported and left out.
  static constexpr std::size_t kLongestLine = 64 * 1024;

 private:
  void Line(std::string_view line, bool ended);
  void FirstLine(std::string_view line, const char* problem);
  void CloseRecord(bool torn);

  ListingEvents& events_;
  std::uint64_t line_number_ = 0;
  std::string partial_;  ///< the start of a line whose end has not arrived
  bool partial_too_long_ = false;

  bool in_record_ = false;
  std::uint64_t record_line_ = 0;
  int description_lines_ = 0;
  bool first_is_placeholder_ = false;
  char date_[10];  ///< the ISO form of the date of the record being begun
};

}  // namespace quillar
