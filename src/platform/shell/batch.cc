/*
 * Cuts batch data into lines, hands them out in order, expands the percent signs of one line at a
 * time and recognises labels. The reader's only changing state is its position, so going back to
 * the top means setting that to zero. Expansion passes over the source line once: a "%" inside an
 * inserted value is not expanded again.
 */
#include "platform/shell/batch.h"

#include "platform/shell/command_line.h"

namespace quillar {

const std::string* LinesBatchReader::NextLine() {
  if (next_ >= lines_.size()) return nullptr;
  return &lines_[next_++];
}

std::vector<std::string> SplitBatchText(std::string_view bytes) {
  std::size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  // Room for every line at once: each ends at a CR or an LF, or the data's end.
  std::size_t ends = 1;
  for (char c : bytes) ends += c == '\r' || c == '\n';
  lines.reserve(ends);
  std::size_t start = 0;
  // A line end at the very end of the data adds no empty line: "A\n" gives just "A".
  while (start < bytes.size()) {
    const std::size_t stop = bytes.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, stop - start));
    start = stop + 1;
    // Takes CR LF as one end: in "A\r\nB" stop is 1, start becomes 2 and then 3. Without this step
    // each such pair would add an empty line.
    if (bytes[stop] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& args,
                            const VariableLookup& lookup) {
  std::string out;
  ExpandBatchLineInto(line, args, lookup, out);
  return out;
}

void ExpandBatchLineInto(std::string_view line, const std::vector<std::string>& args,
                         const VariableLookup& lookup, std::string& out) {
  // `line` must not point into `out`, which is emptied before the line is read.
  out.clear();
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    // The text up to the next "%" as it stands.
    const std::size_t percent = line.find('%', i);
    out.append(line.substr(i, percent == std::string_view::npos ? percent : percent - i));
    if (percent == std::string_view::npos) break;
    i = percent;
    if (i + 1 >= line.size()) break;  // a lone "%" at the end is dropped
    char next = line[i + 1];
    if (next == '%') {
      out += '%';
      i += 2;
    } else if (next >= '0' && next <= '9') {
      // One digit only is taken, so "%12" is argument 1 followed by "2".
      std::size_t n = static_cast<std::size_t>(next - '0');
      if (n < args.size()) out += args[n];
      i += 2;
    } else {
      std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) {
        ++i;  // drop the "%", keep the rest
        continue;
      }
      // "%%" was handled above, so close is at least i + 2 and the name is never empty.
      std::string_view name = line.substr(i + 1, close - i - 1);
      if (std::optional<std::string> value = lookup(name)) out += *value;
      i = close + 1;
    }
  }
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
  // A label of nothing but blanks or ":" matches no line, not even a bare ":".
  if (wanted.empty()) return false;
  // Both sides are cut, so ":LONGLABEL1" answers to "LONGLABEL2": each is compared as "LONGLABE".
  return EqualsIgnoreCase(name.substr(0, 8), wanted.substr(0, 8));
}

}  // namespace quillar
