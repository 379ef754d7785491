#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// The lines of a batch file, read in order; GOTO starts again from the top.
class BatchReader {
 public:
  virtual ~BatchReader() = default;
  /// The next line without its line end, kept by the reader as long as it lives; null at
  /// the end of the file.
  virtual const std::string* NextLine() = 0;
  /// Goes back to the first line.
  virtual void Rewind() = 0;
};

/// A batch file held in memory.
class LinesBatchReader : public BatchReader {
 public:
  explicit LinesBatchReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  const std::string* NextLine() override;
  void Rewind() override { next_ = 0; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

/// A batch file's bytes cut into lines: lines end at a line feed (a carriage return before it
/// is dropped) or at a lone carriage return; the data ends at the first Ctrl-Z.
std::vector<std::string> SplitBatchText(std::string_view bytes);

/// Looks up an environment variable by its name; nothing when it is not set.
using VariableLookup = std::function<std::optional<std::string>(std::string_view)>;

/// Expands a batch line: %0-%9 from `args` (%0 the batch's name; missing ones are empty),
/// %NAME% from `lookup` (unset ones are empty), "%%" to "%". A "%" that starts neither is
/// dropped, as COMMAND.COM drops it.
std::string ExpandBatchLine(std::string_view line, const std::vector<std::string>& args,
                            const VariableLookup& lookup);

/// `ExpandBatchLine` into `out` (emptied first), a buffer used again from line to line.
void ExpandBatchLineInto(std::string_view line, const std::vector<std::string>& args,
                         const VariableLookup& lookup, std::string& out);

/// True when a batch line is the label `label` (":NAME", compared without case, up to the
/// first blank; COMMAND.COM looks only at the first 8 characters).
bool IsLabelLine(std::string_view line, std::string_view label);

}  // namespace quillar
