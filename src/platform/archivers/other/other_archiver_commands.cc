/*
 * Runs the command lines of LHA, ARC, PAK, ZOO and UNRAR through one shared routine, driven by a
 * row of constants for each program. The routine sorts the arguments into words, finds the archive
 * and then tests or extracts it. A row with a host format sends the work to the host reader, a row
 * without one to the LHA code. The report that comes back is turned into a line of text and an
 * ERRORLEVEL, mostly taken from the row.
 */
#include <string>

#include "platform/archivers/archivers.h"
#include "platform/archivers/command_support.h"
#include "platform/archivers/other/host_archive_reader.h"
#include "platform/archivers/other/lha_adapter.h"

namespace quillar {
namespace {

// What one of these programs is, and the ERRORLEVELs it gave on DOS.
struct OtherArchiver {
  const char* name;
  const char* default_extension;
  const char* package;  ///< the Debian package of the host reader; none: read in process
  // Empty selects TestLha and ExtractLha; a value is passed to the host reader as the format to
  // read.
  std::optional<HostFormat> host_format;
  int damaged_level;  ///< a CRC error, a broken header, not an archive of its kind
  int missing_level;  ///< the archive was not found
  int usage_level;    ///< a command line it does not understand
};

constexpr OtherArchiver kLha = {"LHA", ".LZH", nullptr, std::nullopt, 1, 2, 2};
constexpr OtherArchiver kArc = {"ARC", ".ARC", "unar", HostFormat::kArc, 1, 1, 1};
// Read as the same host format as ARC; only the name and the default extension differ.
constexpr OtherArchiver kPak = {"PAK", ".PAK", "unar", HostFormat::kArc, 1, 1, 1};
constexpr OtherArchiver kZoo = {"ZOO", ".ZOO", "unar", HostFormat::kZoo, 1, 1, 1};
constexpr OtherArchiver kUnrar = {"UNRAR", ".RAR", "unar", HostFormat::kRar, 3, 6, 7};

// The second line is indented by seven spaces, the width of "Usage: ", so that both program names
// line up.
std::string Usage(const OtherArchiver& program) {
  const std::string name = program.name;
  const std::string archive = std::string("archive[") + program.default_extension + "]";
  return "Usage: " + name + " t " + archive + "             test the archive\r\n" + "       " +
         name + " e " + archive + " [names...]  extract top-level members here\r\n";
}

// The whole argument is compared, so a joined form such as "-ym" does not count and ends as an
// unknown option. The same spellings hold for all five programs.
bool OverwriteSwitch(const std::string& arg) {
  return arg == "-y" || arg == "-Y" || arg == "/y" || arg == "/Y" || arg == "-o+" || arg == "-O+" ||
         arg == "/m" || arg == "/M" || arg == "-m" || arg == "-M";
}

// Overwrite switches may stand anywhere on the line. What is left in `words` is the command, the
// archive and then the member names, in that order.
std::optional<int> RunOther(const OtherArchiver& program, CommandContext& context,
                            const std::vector<std::string>& args) {
  const std::string name = program.name;
  std::vector<std::string> words;
  bool overwrite = false;
  for (const std::string& arg : args) {
    if (OverwriteSwitch(arg)) {
      overwrite = true;
    } else if (words.empty() && (arg == "-test" || arg == "-extract")) {
      // Taken only while no word is held: in "t -test" the second argument falls to the unknown
      // option branch.
      words.push_back(arg == "-test" ? "t" : "e");  // ZOO's long commands
    } else if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/')) {
      WriteLine(context.out, name + ": unknown option " + arg);
      context.out.Write(Usage(program));
      return program.usage_level;
    } else {
      // A lone "-" or "/" also lands here, since an option needs at least two characters.
      words.push_back(arg);
    }
  }
  const std::string command = words.empty() ? "" : words[0];
  const bool test = command == "t" || command == "T";
  const bool extract = command == "e" || command == "E" || command == "x" || command == "X";
  // A known command without an archive gets the usage text alone; the extra line is for a command
  // that is neither test nor extract.
  if (words.size() < 2 || (!test && !extract)) {
    if (!command.empty() && !test && !extract) {
      WriteLine(context.out, name + ": unknown command " + command);
    }
    context.out.Write(Usage(program));
    return program.usage_level;
  }
  std::optional<std::filesystem::path> archive =
      ResolveArchive(context, words[1], program.default_extension);
  if (!archive) {
    WriteLine(context.out, name + ": archive not found: " + words[1]);
    return program.missing_level;
  }
  ArchiverTools tools = FindArchiverTools(context.settings);
  if (test) {
    TestReport report = program.host_format
                            ? TestWithHostReader(*program.host_format, *archive, tools)
                            : TestLha(*archive, tools);
    WriteWarnings(context.out, report.warnings);
    // Each of these cases returns, which keeps a test from running on into the extraction below. A
    // verdict added without a case here would do just that.
    switch (report.verdict) {
      case Verdict::kSound:
        WriteLine(context.out, "No errors: " + words[1]);
        return 0;
      case Verdict::kUntested:
        WriteLine(context.out, "No errors in what could be tested: " + words[1]);
        // Gives the same level as a sound archive; only the text tells the two apart.
        return 0;
      case Verdict::kToolMissing:
        return ReportMissingProgram(context, name, program.package);
      case Verdict::kDamaged:
        WriteLine(context.out, "Damaged: " + words[1] + ": " + report.reason);
        return program.damaged_level;
    }
  }
  // The check for at least two words above keeps this start within the vector.
  std::vector<std::string> patterns(words.begin() + 2, words.end());
  if (patterns.empty()) patterns.push_back("*.*");
  const ExtractTarget target = TargetFor(context, overwrite);
  ExtractReport report = program.host_format
                             ? ExtractWithHostReader(*program.host_format, *archive, patterns,
                                                     target, tools, context.out)
                             : ExtractLha(*archive, patterns, target, tools, context.out);
  // Checked before the status, so a missing reader is reported as such and not as a damaged
  // archive.
  if (report.tool_missing) return ReportMissingProgram(context, name, program.package);
  if (report.status == kExtractNoMatch) {
    WriteLine(context.out, name + ": no member matched");
    // A fixed 1 for every program, not a level from the row: UNRAR gives 1 here but 3 for damage.
    return 1;
  }
  // Any status left other than kExtractDone counts as damage.
  return report.status == kExtractDone ? 0 : program.damaged_level;
}

}  // namespace

std::optional<int> RunLha(CommandContext& context, const std::vector<std::string>& args) {
  return RunGuarded(context, "LHA", [&] { return RunOther(kLha, context, args); });
}

std::optional<int> RunArc(CommandContext& context, const std::vector<std::string>& args) {
  return RunGuarded(context, "ARC", [&] { return RunOther(kArc, context, args); });
}

std::optional<int> RunPak(CommandContext& context, const std::vector<std::string>& args) {
  return RunGuarded(context, "PAK", [&] { return RunOther(kPak, context, args); });
}

std::optional<int> RunZoo(CommandContext& context, const std::vector<std::string>& args) {
  return RunGuarded(context, "ZOO", [&] { return RunOther(kZoo, context, args); });
}

std::optional<int> RunUnrar(CommandContext& context, const std::vector<std::string>& args) {
  return RunGuarded(context, "UNRAR", [&] { return RunOther(kUnrar, context, args); });
}

}  // namespace quillar
