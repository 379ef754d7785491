#include "platform/archivers/arj/arj_in_process.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "platform/archivers/arj/arj_reader.h"
#include "platform/archivers/member_names.h"
#include "platform/dos/dos_names.h"

namespace quillar {
namespace {

std::chrono::steady_clock::time_point DeadlineFor(const ArchiverTools& tools) {
  return std::chrono::steady_clock::now() + std::chrono::seconds(tools.timeout_seconds);
}

// The same names the extraction by arj asks for: arj would take a name beginning "-", "!"
// or "@", or one with wildcards, for something else.
bool SafeAsArjArgument(const std::string& name) {
  return !name.empty() && name[0] != '-' && name[0] != '!' && name[0] != '@' &&
         name.find_first_of("*?[]") == std::string::npos;
}

// Hosts whose plain files this reader extracts: DOS, Unix, Windows 95 and Windows NT.
bool KnownHost(int host_os) {
  return host_os == 0 || host_os == 2 || host_os == 10 || host_os == 11;
}

void Say(OutputSink& out, const std::string& line) {
  out.Write(line);
  out.Write("\r\n");
}

// What became of one member the extraction asked for.
struct Wanted {
  std::string dos_name;
  bool plain = true;
  bool too_large = false;
  std::optional<std::string> bytes;  // nothing: not decoded, or decoded wrong
};

// Members up to this size that a test decodes are kept for the extraction that follows: a
// description is a few hundred bytes, and the bound keeps what the look-ahead holds small.
constexpr std::uint64_t kKeptMemberSize = 8 << 10;
constexpr std::uint64_t kMostKeptPerArchive = 16 << 10;

// The verdict of a test walk, as arj t gives it.
std::optional<TestReport> TestReportOf(const ArjWalk& walk, bool* out_of_time) {
  if (walk.hand_over) return std::nullopt;
  if (out_of_time != nullptr) *out_of_time = walk.out_of_time;
  TestReport report;
  if (walk.out_of_time) {
    // What was read so far is sound; the rest proves nothing against the archive.
    report.verdict = Verdict::kUntested;
    report.warnings.push_back("arj did not finish in time");
  } else if (walk.status != 0) {
    report.verdict = Verdict::kDamaged;
    report.reason = "arj status " + std::to_string(walk.status);
  }
  return report;
}

}  // namespace

std::optional<TestReport> TestArjInProcess(const ArjSource& archive, const ArchiverTools& tools,
                                           bool* out_of_time) {
  return TestReportOf(
      WalkArjArchive(
          archive, [](const ArjMember&) { return ArjMemberUse::kCheck; }, {}, DeadlineFor(tools)),
      out_of_time);
}

std::optional<TestReport> TestArjImage(ArjImage& image, const ArchiverTools& tools,
                                       bool* out_of_time) {
  auto decoded = std::make_shared<ArjDecodedMembers>();
  std::uint64_t kept = 0;
  // Every member is decoded and checked either way; the small ones are kept as well.
  auto use = [&](const ArjMember& member) {
    if (member.original_size > kKeptMemberSize ||
        kept + member.original_size > kMostKeptPerArchive) {
      return ArjMemberUse::kCheck;
    }
    kept += member.original_size;
    return ArjMemberUse::kKeep;
  };
  auto keep = [&](const ArjMember& member, std::optional<std::string> bytes) {
    if (bytes) decoded->emplace(member.data_offset, std::move(*bytes));
  };
  std::optional<TestReport> report = TestReportOf(
      WalkArjArchive(ArjSource(std::string_view(*image.bytes)), use, keep, DeadlineFor(tools)),
      out_of_time);
  if (!decoded->empty()) image.decoded = std::move(decoded);
  return report;
}

std::optional<ExtractReport> ExtractArjInProcess(const std::filesystem::path& archive,
                                                 const std::vector<std::string>& patterns,
                                                 const ExtractTarget& target,
                                                 const ArchiverTools& tools, OutputSink& out,
                                                 const ArjImage* image) {
  std::map<std::string, Wanted> wanted;  // by stored name, the order arj is asked in
  std::set<std::string> dos_names;
  bool leave_to_arj = false;
  auto use = [&](const ArjMember& member) {
    std::optional<std::string> dos_name = TopLevelDosName(member.name);
    if (!dos_name || !SafeAsArjArgument(member.name) || !MatchesAnyPattern(patterns, *dos_name)) {
      return ArjMemberUse::kSkip;
    }
    // A name stored twice, or a file from a host whose files are not known here: arj
    // decides, as it always has.
    if (!dos_names.insert(NormaliseDosName(*dos_name)).second ||
        (member.is_plain_file() && !KnownHost(member.host_os))) {
      leave_to_arj = true;
      return ArjMemberUse::kSkip;
    }
    Wanted& entry = wanted[member.name];
    entry.dos_name = *dos_name;
    entry.plain = member.is_plain_file();
    entry.too_large = member.original_size > tools.member_limit;
    return entry.plain && !entry.too_large ? ArjMemberUse::kKeep : ArjMemberUse::kSkip;
  };
  auto keep = [&](const ArjMember& member, std::optional<std::string> bytes) {
    wanted[member.name].bytes = std::move(bytes);
  };
  ArjWalk walk = WalkArjArchive(image != nullptr ? image->source() : ArjSource(archive), use, keep,
                                DeadlineFor(tools));
  if (walk.hand_over || leave_to_arj) return std::nullopt;

  ExtractReport report;
  if (walk.header_status != 0) {
    // Where arj's listing fails, nothing is asked for.
    Say(out, "Cannot read " + archive.filename().string());
    report.status = 1;
    return report;
  }
  if (wanted.empty()) {
    report.status = 11;
    return report;
  }
  bool failed = walk.status != 0 || walk.out_of_time;
  MemberPlacer placer(target, out);
  for (const auto& [name, entry] : wanted) {
    if (walk.out_of_time || (entry.plain && !entry.too_large && !entry.bytes)) {
      // arj removes a file that fails its CRC; one it never finished is not there either.
      Say(out, "  " + entry.dos_name + ": not extracted");
      failed = true;
    } else if (!entry.plain) {
      Say(out, "  " + entry.dos_name + ": not a regular file, skipped");
    } else if (entry.too_large) {
      Say(out, entry.dos_name + " is larger than " + std::to_string(tools.member_limit) +
                   " bytes: not extracted");
      failed = true;
    } else if (walk.status != 0) {
      // A member arj did not finish cleanly is not trusted.
      Say(out, "  " + entry.dos_name + ": arj status " + std::to_string(walk.status) +
                   ", not extracted");
    } else if (placer.Place(entry.dos_name, *entry.bytes)) {
      ++report.written;
    }
  }
  report.status = failed ? 1 : 0;
  return report;
}

}  // namespace quillar
