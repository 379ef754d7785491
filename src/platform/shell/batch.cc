#include "platform/shell/batch.h"

#include "platform/shell/command_line.h"

namespace quillar {

std::optional<std::string> LinesBatchReader::NextLine() {
  if (next_ >= lines_.size()) return std::nullopt;
  return lines_[next_++];
}

std::vector<std::string> SplitBatchText(std::string_view bytes) {
  std::size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& args,
                            const VariableLookup& lookup) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone "%" at the end is dropped
    char next = line[i + 1];
    if (next == '%') {
      out += '%';
      i += 2;
    } else if (next >= '0' && next <= '9') {
      std::size_t n = static_cast<std::size_t>(next - '0');
      if (n < args.size()) out += args[n];
      i += 2;
    } else {
      std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) {
        ++i;  // drop the "%", keep the rest
        continue;
      }
      std::string_view name = line.substr(i + 1, close - i - 1);
      if (std::optional<std::string> value = lookup(name)) out += *value;
      i = close + 1;
    }
  }
  return out;
}

bool IsLabelLine(std::string_view line, std::string_view label) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != ':') return false;
  line.remove_prefix(1);
  std::size_t end = line.find_first_of(" \t");
  std::string_view name = line.substr(0, end);
  std::string_view wanted = TrimBlanks(label);
  if (!wanted.empty() && wanted.front() == ':') wanted.remove_prefix(1);
  std::size_t wanted_end = wanted.find_first_of(" \t");
  wanted = wanted.substr(0, wanted_end);
  if (wanted.empty()) return false;
  return EqualsIgnoreCase(name.substr(0, 8), wanted.substr(0, 8));
}

}  // namespace quillar
