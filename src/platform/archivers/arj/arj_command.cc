/*
 * Runs the ARJ command line: it sorts the arguments into options and words, finds the archive,
 * then tests it or extracts from it. Each path turns its report into printed lines and an exit
 * code. The file status that ResolveArchive fills in goes on to TestArj or ExtractArj, so an image
 * or verdict made earlier can be matched to the same file.
 */
#include <sys/stat.h>

#include <string>

#include "platform/archivers/archivers.h"
#include "platform/archivers/arj/arj_adapter.h"
#include "platform/archivers/arj/arj_lookahead.h"
#include "platform/archivers/command_support.h"

namespace quillar {
namespace {

constexpr const char* kUsage =
    "Usage: ARJ t archive[.ARJ]            test the archive (all volumes)\r\n"
    "       ARJ x archive[.ARJ] [names...]  extract top-level members here\r\n";

std::optional<int> RunArjCommand(CommandContext& context, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  bool overwrite = false;
  for (const std::string& arg : args) {
    // Options may stand anywhere among the words. A lone "-" is too short to be one and counts as
    // a word.
    if (arg.size() > 1 && arg[0] == '-') {
      if (arg == "-y" || arg == "-Y") {
        overwrite = true;
        continue;
      }
      WriteLine(context.out, "ARJ: unknown option " + arg);
      context.out.Write(kUsage);
      return 1;
    }
    words.push_back(arg);
  }
  // The command and the archive are both required; the later uses of words[1] and words.begin() +
  // 2 rely on this check.
  if (words.size() < 2) {
    context.out.Write(kUsage);
    return 1;
  }
  std::string command = words[0];
  bool test = command == "t" || command == "T";
  bool extract = command == "x" || command == "X" || command == "e" || command == "E";
  if (!test && !extract) {
    WriteLine(context.out, "ARJ: unknown command " + command);
    context.out.Write(kUsage);
    return 1;
  }
  struct stat status {};
  std::optional<std::filesystem::path> archive = ResolveArchive(context, words[1], ".ARJ", &status);
  if (!archive) {
    WriteLine(context.out, "ARJ: archive not found: " + words[1]);
    return 1;
  }
  ArchiverTools tools = FindArchiverTools(context.settings, context.archive_caches);
  if (!tools.arj) return ReportMissingProgram(context, "ARJ", "arj");

  if (test) {
    // Called before the test, since TestArj can take a verdict the look-ahead has made for this
    // very file.
    if (context.lookahead != nullptr) {
      context.lookahead->Ahead(context.fs, *archive, kArjAhead, tools);
    }
    TestReport report = TestArj(*archive, tools, &status, context.lookahead);
    WriteWarnings(context.out, report.warnings);
    switch (report.verdict) {
      case Verdict::kToolMissing:
        return ReportMissingProgram(context, "ARJ", "arj");
      case Verdict::kDamaged:
        WriteLine(context.out, "Damaged: " + words[1] + ": " + report.reason);
        return 1;
      default:
        WriteLine(context.out, "No errors: " + words[1]);
        return 0;
    }
  }
  // Whatever follows the archive name is a pattern: "x GAMES *.TXT" gives just "*.TXT", while "x
  // GAMES" gives an empty list, which becomes "*.*".
  std::vector<std::string> patterns(words.begin() + 2, words.end());
  if (patterns.empty()) patterns.push_back("*.*");
  ExtractReport report =
      ExtractArj(*archive, patterns, TargetFor(context, overwrite), tools, context.out, &status);
  NoteDescribed(context, words[1], report);
  // Checked ahead of the status, which says nothing about the members when the program was
  // missing.
  if (report.tool_missing) return ReportMissingProgram(context, "ARJ", "arj");
  if (report.status == kExtractNoMatch) WriteLine(context.out, "ARJ: no member matched");
  return report.status;
}

}  // namespace

std::optional<int> RunArj(CommandContext& context, const std::vector<std::string>& args) {
  return RunGuarded(context, "ARJ", [&] { return RunArjCommand(context, args); });
}

}  // namespace quillar
