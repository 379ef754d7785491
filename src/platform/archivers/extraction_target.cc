#include "platform/archivers/extraction_target.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/dos/held_files.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"

namespace quillar {

StagedPath::StagedPath(const std::filesystem::path& parent) {
  std::string pattern = (parent / ".quillar-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int error = errno;
    throw Failure(
        "cannot make a work directory in " + parent.string() + ": " + DescribeError(error),
        KindOfError(error));
  }
  path_ = pattern;
}

StagedPath::StagedPath(const std::filesystem::path& directory, std::string_view bytes) {
  std::string pattern = (directory / ".quillar-XXXXXX").string();
  Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) {
    const int error = errno;
    throw Failure(
        "cannot create a work file in " + directory.string() + ": " + DescribeError(error),
        KindOfError(error));
  }
  path_ = pattern;
  int error = 0;
  std::size_t done = 0;
  while (done < bytes.size() && error == 0) {
    ssize_t wrote = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) error = errno;
    if (wrote == 0) error = EIO;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  // The work file is private while it is written; the extracted file is an ordinary one.
  if (error == 0) ::fchmod(fd.get(), 0644);
  if (fd.Close() != 0 && error == 0) error = errno;
  if (error != 0) {
    // The destructor does not run for an object that was never made: the file goes here.
    ::unlink(path_.c_str());
    throw Failure("cannot write a work file in " + directory.string() + ": " + DescribeError(error),
                  KindOfError(error));
  }
}

StagedPath::~StagedPath() {
  if (placed_) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

bool AllowOverwrite(std::string_view shown_name, const OverwriteRule& rule) {
  // The answer comes from standard input only (a redirected file or the null device),
  // never from a terminal; the end of input keeps the file.
  if (rule.out) rule.out->Write("Overwrite " + std::string(shown_name) + " (Y/N)? ");
  std::optional<std::string> answer = rule.in ? rule.in->ReadLine() : std::nullopt;
  if (rule.out) rule.out->Write(answer.value_or("") + "\r\n");
  std::string_view reply = answer ? std::string_view(*answer) : std::string_view();
  while (!reply.empty() && (reply.front() == ' ' || reply.front() == '\t')) {
    reply.remove_prefix(1);
  }
  return !reply.empty() && (reply.front() == 'Y' || reply.front() == 'y');
}

Placement PlaceFile(const std::filesystem::path& staged, const std::filesystem::path& target,
                    std::string_view shown_name, const OverwriteRule& rule) {
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return Placement::kRefused;
    if (!rule.always && !AllowOverwrite(shown_name, rule)) return Placement::kKept;
  } else if (errno != ENOENT) {
    return Placement::kRefused;
  }
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    const int error = errno;
    throw Failure("cannot write " + target.string() + ": " + DescribeError(error),
                  KindOfError(error));
  }
  return Placement::kWritten;
}

bool MemberPlacer::Place(std::string_view dos_name, std::string_view bytes) {
  if (target_.held_files != nullptr) {
    if (std::optional<bool> written = PlaceHeld(dos_name, bytes)) return *written;
  }
  // Our own work file is already an ordinary one.
  std::optional<StagedPath> staged;
  try {
    staged.emplace(target_.directory, bytes);
  } catch (const Failure& failure) {
    throw Failure("cannot extract " + std::string(dos_name) + ": " + failure.what(),
                  failure.kind());
  }
  const bool written = Deliver(dos_name, staged->path());
  if (written) staged->Placed();
  return written;
}

std::optional<bool> MemberPlacer::PlaceHeld(std::string_view dos_name, std::string_view bytes) {
  HeldFiles& work = *target_.held_files;
  HeldFiles::Aware aware(&work);
  std::optional<std::filesystem::path> free =
      target_.free_path_for ? target_.free_path_for(dos_name) : std::nullopt;
  const bool known_free = free.has_value();
  std::filesystem::path destination = known_free ? std::move(*free)
                                      : target_.path_for
                                          ? target_.path_for(dos_name)
                                          : target_.directory / std::string(dos_name);
  if (!HeldFiles::IsWorkName(destination.filename().native())) return std::nullopt;
  // Where writing it to the disk might fail, it is written there, failing the same way.
  if (!work.SurelyFits(destination, bytes.size())) return std::nullopt;
  std::shared_ptr<HeldFile> held = work.Find(destination);
  if (held) {
    // The question and the answer as for a file on the disk.
    if (!target_.overwrite.always && !AllowOverwrite(dos_name, target_.overwrite)) {
      WriteLine(out_, "  Kept: " + std::string(dos_name));
      return false;
    }
  } else {
    // The free path's one look stands for these two.
    struct stat existing;
    if (!known_free && (::lstat(destination.c_str(), &existing) == 0 || errno != ENOENT)) {
      return std::nullopt;
    }
    if (!known_free && ::access(destination.parent_path().c_str(), W_OK) != 0) return std::nullopt;
    held = work.Create(destination);
  }
  held->data.assign(bytes);
  held->mode = 0644;
  WriteLine(out_, "  Extracting: " + std::string(dos_name));
  return true;
}

bool MemberPlacer::PlaceStaged(std::string_view dos_name, const std::filesystem::path& staged) {
  // Whatever attributes the archive stored, the file lands as an ordinary writable one: a
  // read-only FILE_ID.DIZ could not be deleted after its archive and would pass itself off
  // as the next archive's description.
  ::chmod(staged.c_str(), 0644);
  return Deliver(dos_name, staged);
}

bool MemberPlacer::Deliver(std::string_view dos_name, const std::filesystem::path& staged) {
  std::filesystem::path destination =
      target_.path_for ? target_.path_for(dos_name) : target_.directory / std::string(dos_name);
  switch (PlaceFile(staged, destination, dos_name, target_.overwrite)) {
    case Placement::kWritten:
      WriteLine(out_, "  Extracting: " + std::string(dos_name));
      return true;
    case Placement::kKept:
      WriteLine(out_, "  Kept: " + std::string(dos_name));
      return false;
    default:
      WriteLine(out_, "  " + std::string(dos_name) + " exists and is not a file: not extracted");
      return false;
  }
}

}  // namespace quillar
