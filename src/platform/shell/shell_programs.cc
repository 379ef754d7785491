// Batch files and host programs: finding them and running host programs.

#include <unistd.h>

#include <array>
#include <span>

#include "platform/dos/dos_names.h"
#include "platform/dos/held_files.h"
#include "platform/process/host_process.h"
#include "platform/shell/command_line.h"
#include "platform/shell/shell_internal.h"

namespace quillar {
namespace {

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

Shell::Program Shell::Locate(const std::string& word) const {
  Program program;
  if (word.empty()) return program;
  bool is_batch_name = EndsWithIgnoreCase(word, ".BAT");
  bool has_extension = word.find('.', word.find_last_of("\\/:") + 1) != std::string::npos;
  // The word itself, and the word with ".BAT" when it has no extension.
  std::array<std::string, 2> name_room;
  name_room[0] = word;
  std::span<const std::string> batch_names(name_room.data(), 1);
  if (!has_extension) {
    name_room[1] = word + ".BAT";
    batch_names = std::span<const std::string>(name_room.data(), 2);
  }
  if (word.find_first_of("\\/:") != std::string::npos) {
    // A path: a batch file, or a host program by its path.
    for (const std::string& name : batch_names) {
      std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
      if (!host || !IsRegularFile(*host)) continue;
      if (EndsWithIgnoreCase(name, ".BAT")) {
        program = {ProgramKind::kBatch, std::move(*host)};
      } else if (::access(host->c_str(), X_OK) == 0) {
        program = {ProgramKind::kHost, std::move(*host)};
      } else {
        continue;
      }
      return program;
    }
    return program;
  }
  // A batch file in the current directory comes first (one held in memory too).
  for (const std::string& name : batch_names) {
    if (!EndsWithIgnoreCase(name, ".BAT")) continue;
    HeldFiles::Aware aware(fs_.held_files());
    std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_);
    if (host &&
        ((fs_.held_files() != nullptr && fs_.held_files()->Holds(*host)) || IsRegularFile(*host))) {
      return {ProgramKind::kBatch, std::move(*host)};
    }
  }
  // Then a host program on PATH; a DOS program name "X.EXE" finds the host's "x".
  if (!is_batch_name) {
    std::optional<std::filesystem::path> found = FindOnPath(word, true, settings_.search_path);
    if (!found && (EndsWithIgnoreCase(word, ".EXE") || EndsWithIgnoreCase(word, ".COM"))) {
      found = FindOnPath(word.substr(0, word.size() - 4), true, settings_.search_path);
    }
    if (found) return {ProgramKind::kHost, std::move(*found)};
  }
  // Then a batch file in a directory on PATH.
  std::optional<std::string> path = Variable("PATH");
  if (!path) return program;
  std::size_t start = 0;
  while (start <= path->size()) {
    std::size_t colon = path->find(':', start);
    std::string directory =
        path->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    start = colon == std::string::npos ? path->size() + 1 : colon + 1;
    if (directory.empty() || directory.front() != '/') continue;
    for (const std::string& name : batch_names) {
      if (!EndsWithIgnoreCase(name, ".BAT")) continue;
      std::optional<DosDirEntry> entry = fs_.Find(directory, NormaliseDosName(name));
      if (entry && entry->is_regular) {
        return {ProgramKind::kBatch, std::filesystem::path(directory) / entry->host_name};
      }
    }
  }
  return program;
}

void Shell::RunHost(const std::filesystem::path& program, const std::string& word,
                    const std::vector<std::string>& args, const Redirect& redirect) {
  Streams streams;
  if (!OpenStreams(redirect, streams)) return;
  HostProcessRequest request;
  request.argv.push_back(program.string());
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.working_directory = cwd_;
  request.stdin_file = streams.stdin_file;
  OutputSink* out = streams.out;
  request.on_output = [out](std::string_view bytes) {
    out->Write(bytes);
    return true;
  };
  // The program's own error messages reach the interpreter's standard error directly.
  request.stderr_fd = STDERR_FILENO;
  request.timeout_seconds = settings_.command_timeout_seconds;
  request.environment = settings_.environment;
  // A host program sees the work files on the disk.
  if (fs_.held_files() != nullptr) fs_.held_files()->WriteOutAll();
  HostProcessResult result = RunHostProcess(request);
  if (!result.started) {
    WriteLine(err_, "Cannot run " + word + " - " + program.string());
  } else if (result.timed_out) {
    WriteLine(err_, "Stopped after " + std::to_string(settings_.command_timeout_seconds) +
                        " seconds - " + word);
  }
  error_level_ = result.status;
  ReportWriteFailure(streams);
}

}  // namespace quillar
