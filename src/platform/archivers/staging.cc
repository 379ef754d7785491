/*
 * Puts extracted files in place by writing them under a temporary name and renaming them, so a
 * target does not appear half written. StagedFile creates and fills the work file, PlaceFile
 * checks what is at the target, asks through AllowOverwrite if it must, and renames. The caller
 * then calls Placed on the StagedFile, which otherwise unlinks its path when it goes. System
 * errors that stop the work are thrown as Failure.
 */
#include "platform/archivers/staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/failure.h"

namespace quillar {

StagingDirectory::StagingDirectory(const std::filesystem::path& parent) {
  std::string pattern = (parent / ".quillar-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so afterwards `pattern` holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    // errno is copied first because building the message may change it.
    const int error = errno;
    throw Failure(
        "cannot make a work directory in " + parent.string() + ": " + DescribeError(error),
        KindOfError(error));
  }
  path_ = pattern;
}

StagingDirectory::~StagingDirectory() {
  // The overload with an error code is used because a destructor must not throw; a failed removal
  // is ignored.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

StagedFile::StagedFile(const std::filesystem::path& directory, std::string_view bytes) {
  std::string pattern = (directory / ".quillar-XXXXXX").string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw Failure(
        "cannot create a work file in " + directory.string() + ": " + DescribeError(error),
        KindOfError(error));
  }
  path_ = pattern;
  int error = 0;
  std::size_t done = 0;
  // write may take only part of the bytes: if 4096 of 10000 are taken, the next call starts at
  // 4096 with 5904 left. An interrupted call is repeated, and a call that writes nothing counts as
  // EIO, or the loop would never end.
  while (done < bytes.size() && error == 0) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) error = errno;
    if (wrote == 0) error = EIO;
    if (wrote > 0) done += static_cast<std::size_t>(wrote);
  }
  // The work file is private while it is written; the extracted file is an ordinary one.
  if (error == 0) ::fchmod(fd, 0644);
  // close can be the first to report a failed write, so its error counts too, but it does not hide
  // an earlier one.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // The destructor does not run for an object that was never made: the file goes here.
    ::unlink(path_.c_str());
    throw Failure("cannot write a work file in " + directory.string() + ": " + DescribeError(error),
                  KindOfError(error));
  }
}

StagedFile::~StagedFile() {
  if (!placed_) ::unlink(path_.c_str());
}

bool AllowOverwrite(std::string_view shown_name, const OverwriteRule& rule) {
  // The answer comes from standard input only (a redirected file or the null device),
  // never from a terminal; the end of input keeps the file.
  if (rule.out) rule.out->Write("Overwrite " + std::string(shown_name) + " (Y/N)? ");
  std::optional<std::string> answer = rule.in ? rule.in->ReadLine() : std::nullopt;
  if (rule.out) rule.out->Write(answer.value_or("") + "\r\n");
  std::string_view reply = answer ? std::string_view(*answer) : std::string_view();
  // Leading blanks and tabs are skipped, so "  yes" overwrites; an empty line, like a missing
  // answer, keeps the file.
  while (!reply.empty() && (reply.front() == ' ' || reply.front() == '\t')) {
    reply.remove_prefix(1);
  }
  return !reply.empty() && (reply.front() == 'Y' || reply.front() == 'y');
}

Placement PlaceFile(const std::filesystem::path& staged, const std::filesystem::path& target,
                    std::string_view shown_name, const OverwriteRule& rule) {
  struct stat existing;
  // lstat looks at the name itself, so a symbolic link is refused instead of being judged by the
  // file it points to.
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return Placement::kRefused;
    if (!rule.always && !AllowOverwrite(shown_name, rule)) return Placement::kKept;
  } else if (errno != ENOENT) {
    // With any error but ENOENT it is unknown what stands at the target, so nothing is replaced.
    return Placement::kRefused;
  }
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    const int error = errno;
    throw Failure("cannot write " + target.string() + ": " + DescribeError(error),
                  KindOfError(error));
  }
  return Placement::kWritten;
}

}  // namespace quillar
