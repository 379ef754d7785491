/*
 * Carries out the PKUNZIP command line: it parses switches and names, finds the archive, then
 * lists, tests or extracts it. The file status handed to the archive lookup is passed on to the
 * test and the extraction. Verdicts and reports become lines of text and an ERRORLEVEL.
 */
#include <sys/stat.h>

#include <string>

#include "platform/archivers/archivers.h"
#include "platform/archivers/command_support.h"
#include "platform/archivers/zip/zip_extract.h"
#include "platform/archivers/zip/zip_integrity.h"
#include "platform/archivers/zip/zip_listing.h"
#include "platform/archivers/zip/zip_lookahead.h"

namespace quillar {
namespace {

struct PkunzipArguments {
  bool test = false;
  bool list = false;
  bool overwrite = false;
  std::string archive;
  std::vector<std::string> patterns;
};

// Switches start with "-" and may be joined ("-to"); the first other word is the archive,
// the rest are member names. Returns the offending switch when one is unknown.
std::optional<std::string> Parse(const std::vector<std::string>& args, PkunzipArguments& parsed) {
  for (const std::string& arg : args) {
    // A lone "-" is no switch and is taken as a word.
    if (arg.size() > 1 && arg[0] == '-') {
      for (char letter : arg.substr(1)) {
        switch (letter) {
          case 't':
          case 'T':
            parsed.test = true;
            break;
          case 'v':
          case 'V':
            parsed.list = true;
            break;
          case 'o':
          case 'O':
            parsed.overwrite = true;
            break;
          default:
            // Gives back the whole argument, so "-tx" is reported as "-tx" and not as "x".
            return arg;
        }
      }
    } else if (parsed.archive.empty()) {
      // An empty name marks that no archive was seen yet; switches may still follow it.
      parsed.archive = arg;
    } else {
      parsed.patterns.push_back(arg);
    }
  }
  return std::nullopt;
}

constexpr const char* kUsage =
    "Usage: PKUNZIP [-t] [-v] [-o] archive[.ZIP] [names...]\r\n"
    "  -t  test the archive   -v  list the members   -o  overwrite without asking\r\n";

std::optional<int> Test(CommandContext& context, const std::filesystem::path& archive,
                        const ArchiverTools& tools, const std::string& shown,
                        const struct stat& status) {
  // Called before TestZip, which is then given the same lookahead object; a context may have none.
  if (context.lookahead != nullptr) context.lookahead->Ahead(context.fs, archive, kZipAhead, tools);
  TestReport report = TestZip(archive, tools, &status, context.lookahead);
  WriteWarnings(context.out, report.warnings);
  switch (report.verdict) {
    case Verdict::kSound:
      WriteLine(context.out, "No errors: " + shown);
      return 0;
    case Verdict::kUntested:
      WriteLine(context.out, "No errors in what could be tested: " + shown);
      return 0;
    case Verdict::kToolMissing:
      return ReportMissingProgram(context, "PKUNZIP", "unzip");
    // Takes in every verdict not named above, so one added later would be reported as damage.
    default:
      WriteLine(context.out, "Damaged: " + shown + ": " + report.reason);
      return 1;
  }
}

std::optional<int> RunPkunzipCommand(CommandContext& context,
                                     const std::vector<std::string>& args) {
  PkunzipArguments parsed;
  if (std::optional<std::string> unknown = Parse(args, parsed)) {
    WriteLine(context.out, "PKUNZIP: unknown option " + *unknown);
    context.out.Write(kUsage);
    return 1;
  }
  if (parsed.archive.empty()) {
    context.out.Write(kUsage);
    return 1;
  }
  struct stat status {};
  std::optional<std::filesystem::path> archive =
      ResolveArchive(context, parsed.archive, ".ZIP", &status);
  if (!archive) {
    WriteLine(context.out, "PKUNZIP: archive not found: " + parsed.archive);
    return 1;
  }
  ArchiverTools tools = FindArchiverTools(context.settings, context.archive_caches);
  // Listing wins over testing: "-vt" only lists. Member names on the line are not used by either.
  if (parsed.list) return ListZip(*archive, context.out);
  if (parsed.test) return Test(context, *archive, tools, parsed.archive, status);

  // Without names every member is asked for, by the DOS pattern for all files.
  if (parsed.patterns.empty()) parsed.patterns.push_back("*.*");
  ExtractReport report = ExtractZip(*archive, parsed.patterns, TargetFor(context, parsed.overwrite),
                                    tools, context.out, &status);
  // Comes before the returns below, so it is also given reports of a missing tool or of no match.
  NoteDescribed(context, parsed.archive, report);
  if (report.tool_missing) return ReportMissingProgram(context, "PKUNZIP", "unzip");
  if (report.status == kExtractNoMatch) WriteLine(context.out, "PKUNZIP: no member matched");
  // The extraction status is itself the ERRORLEVEL, also when no member matched, so changing the
  // values of the kExtract constants changes what batch files see.
  return report.status;
}

}  // namespace

std::optional<int> RunPkunzip(CommandContext& context, const std::vector<std::string>& args) {
  return RunGuarded(context, "PKUNZIP", [&] { return RunPkunzipCommand(context, args); });
}

}  // namespace quillar
