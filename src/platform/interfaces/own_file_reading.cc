/*
 * Joins a file's whole lines into one text in memory and answers later byte reads from it, so that
 * file must be scanned first.
 */
#include "platform/interfaces/own_file_reading.h"

#include <vector>

namespace quillar {

std::uint64_t PlainOwnFileReading::ScanOwnLines(std::string_view file,
                                                const PlacedLineBatch& take) {
  const std::vector<std::string> lines = platform_.ReadOwnLines(file);
  file_ = file;
  text_.clear();
  for (const std::string& line : lines) {
    text_ += line;
    text_ += '\n';
  }
  // Built only once text_ is complete: appending could move the bytes these views point into.
  std::vector<PlacedLine> placed;
  placed.reserve(lines.size());
  std::uint64_t offset = 0;
  for (const std::string& line : lines) {
    placed.push_back({offset, std::string_view(text_).substr(offset, line.size())});
    // One more for the line feed: "ab" and "c" start at 0 and 3, and 5 is returned.
    offset += line.size() + 1;
  }
  if (!placed.empty()) take(placed);
  return offset;
}

std::string PlainOwnFileReading::ReadOwnBytes(std::string_view file, std::uint64_t offset,
                                              std::size_t length) {
  // Read back from the scan: only where its lines lie is asked for.
  if (file != file_ || offset >= text_.size()) return std::string();
  return text_.substr(static_cast<std::size_t>(offset), length);
}

}  // namespace quillar
