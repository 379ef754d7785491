/*
 * Testing and extracting both walk an archive through one LhaReader: Next() steps to a member,
 * Read() decodes it, and a test asks End() how the list closed once Next() gives nothing. The
 * reader sees only a ByteSource, so a file and a block of memory take the same test. One deadline,
 * set before the walk, covers all members together. Whatever backs the ByteSource, a descriptor or
 * a caller's buffer, must outlive the walk.
 */
#include "platform/archivers/other/lha_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "platform/archivers/member_names.h"
#include "platform/archivers/member_selection.h"
#include "platform/dos/dos_names.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"

namespace quillar {
namespace {

// Steady clock, so that a change of the system time neither shortens nor stretches the limit.
std::chrono::steady_clock::time_point DeadlineFor(const ArchiverTools& tools) {
  return std::chrono::steady_clock::now() + std::chrono::seconds(tools.timeout_seconds);
}

// An open archive file read at offsets; the descriptor goes with the object.
struct OpenArchive {
  Fd fd;
  // Reads through the descriptor number held by fd without owning it, so a copy of the source
  // works only while this object lives.
  ByteSource source;
};

OpenArchive Open(const std::filesystem::path& archive) {
  OpenArchive open;
  // Not blocking: a pipe or a device under an archive's name is refused, never waited on.
  open.fd.Reset(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (!open.fd.valid() || ::fstat(open.fd.get(), &status) != 0) {
    throw Failure("cannot open " + archive.string() + ": " + std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) throw Failure(archive.string() + " is not a regular file");
  // The callback captures the plain number: a reference to the local object would dangle once it
  // is returned.
  const int fd = open.fd.get();
  open.source.size = static_cast<std::uint64_t>(status.st_size);
  open.source.read_at = [fd](std::uint64_t offset, char* buffer, std::size_t length) {
    for (;;) {
      const ssize_t got = ::pread(fd, buffer, length, static_cast<off_t>(offset));
      if (got >= 0 || errno != EINTR) return static_cast<std::ptrdiff_t>(got);
    }
  };
  return open;
}

// Only the view is captured, not the bytes: the caller's buffer must stay in place while the
// source is used.
ByteSource SourceOf(std::string_view bytes) {
  ByteSource source;
  source.size = bytes.size();
  source.read_at = [bytes](std::uint64_t offset, char* buffer, std::size_t length) {
    // Checked before the subtraction below, which would wrap. Of 10 bytes, a request for 4 at
    // offset 8 gets 2, and one at offset 10 gets 0.
    if (offset >= bytes.size()) return std::ptrdiff_t{0};
    const std::size_t n = std::min<std::uint64_t>(length, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<std::ptrdiff_t>(n);
  };
  return source;
}

TestReport TestSource(ByteSource source, const ArchiverTools& tools) {
  TestReport report;
  LhaReader reader(std::move(source));
  const auto deadline = DeadlineFor(tools);
  while (std::optional<LhaMember> member = reader.Next()) {
    if (!member->is_regular) continue;
    // A test decodes every byte, whatever the size limit of an extraction.
    switch (reader.Read(UINT64_MAX, deadline)) {
      case LhaRead::kOk:
      // Cannot occur here, since no 64-bit length exceeds UINT64_MAX.
      case LhaRead::kTooLarge:
        break;
      case LhaRead::kBadCrc:
        report.verdict = Verdict::kDamaged;
        report.reason = "CRC error in " + member->name;
        return report;
      case LhaRead::kTruncated:
        report.verdict = Verdict::kDamaged;
        report.reason = member->name + " is cut short";
        return report;
      case LhaRead::kUnsupported:
        // The walk goes on, so that damage in a later member can still turn the verdict into
        // kDamaged.
        report.verdict = Verdict::kUntested;
        report.warnings.push_back(member->name + ": method " + member->method +
                                  " cannot be tested here");
        break;
      case LhaRead::kTimedOut:
        // What was read so far is sound; the rest proves nothing against the archive.
        report.verdict = Verdict::kUntested;
        report.warnings.push_back("the test did not finish in " +
                                  std::to_string(tools.timeout_seconds) + " seconds");
        return report;
    }
  }
  // Reached only when no member ended the test early. kClean keeps the loop's verdict, so a
  // kUntested stands; damage to the list outranks it and drops its warnings.
  switch (reader.End()) {
    case LhaEnd::kClean:
      break;
    case LhaEnd::kBadHeader:
      report.verdict = Verdict::kDamaged;
      report.warnings.clear();
      report.reason = "broken header at offset " + std::to_string(reader.end_offset());
      break;
    case LhaEnd::kCutShort:
      report.verdict = Verdict::kDamaged;
      report.warnings.clear();
      report.reason = "the archive ends inside its last member";
      break;
    case LhaEnd::kNoArchive:
      report.verdict = Verdict::kDamaged;
      report.reason = "not an LZH archive";
      break;
  }
  return report;
}

}  // namespace

TestReport TestLha(const std::filesystem::path& archive, const ArchiverTools& tools) {
  OpenArchive open = Open(archive);
  return TestSource(open.source, tools);
}

TestReport TestLhaBytes(std::string_view bytes, const ArchiverTools& tools) {
  return TestSource(SourceOf(bytes), tools);
}

ExtractReport ExtractLha(const std::filesystem::path& archive,
                         const std::vector<std::string>& patterns, const ExtractTarget& target,
                         const ArchiverTools& tools, OutputSink& out) {
  OpenArchive open = Open(archive);
  LhaReader reader(open.source);
  const auto deadline = DeadlineFor(tools);
  MemberPlacer placer(target, out);
  ExtractReport report;
  MemberSelection selection(patterns);
  bool failed = false;
  while (std::optional<LhaMember> member = reader.Next()) {
    std::optional<std::string> dos_name =
        selection.Take(member->name, member->is_directory, member->is_regular, out);
    if (!dos_name) continue;
    // Gathered whole before placing, because the CRC is known only after the last byte; a member
    // that fails thus leaves nothing with the placer.
    std::string data;
    const LhaRead read = reader.Read(tools.member_limit, deadline,
                                     [&data](std::string_view chunk) { data.append(chunk); });
    std::string problem;
    switch (read) {
      case LhaRead::kOk:
        if (placer.Place(*dos_name, data)) ++report.written;
        continue;
      case LhaRead::kTooLarge:
        problem = " is larger than " + std::to_string(tools.member_limit) + " bytes: not extracted";
        break;
      case LhaRead::kBadCrc:
        problem = ": CRC error, not extracted";
        break;
      case LhaRead::kTruncated:
        problem = ": cut short, not extracted";
        break;
      case LhaRead::kUnsupported:
        problem = ": method " + member->method + ", cannot be extracted";
        break;
      // Later members are still tried, but with the shared deadline gone a decodable one with data
      // stops after its first chunk and gets this line too.
      case LhaRead::kTimedOut:
        problem = ": not finished in time, not extracted";
        break;
    }
    WriteLine(out, *dos_name + problem);
    failed = true;
  }
  // One failed member decides the status even when others were written: three matches with one bad
  // CRC give kExtractFailed, with up to 2 in report.written.
  report.status = failed ? kExtractFailed : (selection.matched() ? kExtractDone : kExtractNoMatch);
  return report;
}

}  // namespace quillar
