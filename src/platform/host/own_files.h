#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/interfaces/own_file_reading.h"
#include "platform/process/fd.h"

namespace quillar {

/// The program's own folder in the working directory: what it keeps aside and the records it
/// keeps beside FILE.IDX.
inline constexpr const char* kOwnFolder = ".quillar";

/// The program's own files in the folder ".quillar" of the working directory. Neither the
/// folder nor a file in it is ever followed through a symbolic link: a link or a file in
/// the folder's place is refused. Every operation either succeeds or throws `Failure`.
class OwnFiles {
 public:
  explicit OwnFiles(const std::filesystem::path& working_directory);

  /// The whole lines of a file; a last line without its line end (a write cut short) is
  /// left out. Empty when the file does not exist.
  std::vector<std::string> ReadLines(std::string_view file);
  /// Offers every whole line of a file to `take`, in batches, on several threads at once
  /// (`OwnFileReading::ScanOwnLines`); returns how many bytes the whole lines take, 0 when
  /// the file does not exist.
  std::uint64_t ScanLines(std::string_view file, const PlacedLineBatch& take);
  /// Up to `length` bytes of a file from `offset`, fewer at its end.
  std::string ReadBytes(std::string_view file, std::uint64_t offset, std::size_t length);
  /// A line appended to a file, not yet waited for on the disk.
  struct LineWritten {
    Fd fd;
    std::filesystem::path path;
    bool created = false;  ///< the file was new (or empty): its name needs the disk too
  };
  /// Appends one line (the folder and the file created when missing); a line cut short
  /// before stays a line of its own.
  LineWritten WriteLine(std::string_view file, std::string_view line);
  /// As `WriteLine`, then waits until it is on the disk.
  void AppendLine(std::string_view file, std::string_view line);
  /// Appends text to a file kept open for it, handed to the system only.
  void AppendText(std::string_view file, std::string_view text);
  /// Waits until a file kept open (`AppendText`) is on the disk.
  void Sync(std::string_view file);
  /// A descriptor of its own of a file kept open, for a wait for the disk elsewhere.
  Fd DuplicateHeld(std::string_view file);
  /// Throws when the folder, or one of these files in it, is there but is a symbolic link or
  /// not what it should be (a folder, plain files). A missing one is no failure.
  void Check(const std::vector<std::string_view>& files);
  /// Removes a file; a missing one is left alone.
  void Remove(std::string_view file);
  /// Makes the folder when it is missing; an error is left to the first write, which meets
  /// it again.
  void PrepareFolder();
  /// The host path of a file of the folder, for a message.
  std::filesystem::path PathOf(std::string_view file) const { return folder_ / std::string(file); }

 private:
  struct HeldFile {
    std::string name;
    Fd fd;
  };
  HeldFile& Held(std::string_view file);

  std::filesystem::path folder_;
  std::vector<HeldFile> held_;
};

}  // namespace quillar
