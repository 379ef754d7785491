/*
 * Runs command lines: a line is parsed, its pipe and redirections are set up, and its command goes
 * to a built-in handler, a control command inside the shell, a batch file or a host program. IF
 * and CALL feed their inner command back through the same dispatch, so the halt test and the
 * lookup order hold there too. The current directory, ERRORLEVEL and the exit flag last from line
 * to line, while the exhaustion note is cleared at each new top-level line. Once a resource runs
 * out or a stop signal is pending, no further command is dispatched.
 */
#include "platform/shell/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/dos/dos_names.h"
#include "platform/interfaces/failure.h"
#include "platform/process/fd.h"
#include "platform/process/host_process.h"
#include "platform/process/interruption.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"
#include "platform/shell/if_command.h"
#include "platform/shell/shell_internal.h"

namespace quillar {

// The address of the output sink is kept, so the sink must outlive the shell. Until something is
// redirected, commands read from the null source and so find no input.
Shell::Shell(const DosFileSystem& fs, std::filesystem::path cwd, OutputSink& out, OutputSink& err,
             const Settings& settings, ArchiveCaches* archive_caches, ArchiveLookahead* lookahead)
    : fs_(fs),
      cwd_(std::move(cwd)),
      out_(out),
      err_(err),
      settings_(settings),
      archive_caches_(archive_caches),
      lookahead_(lookahead),
      out_now_(&out),
      in_now_(&null_) {}

// The program runs every command line through a new interpreter, and most lines never look
// at a variable: the environment is copied in only when a line does.
std::map<std::string, std::string>& Shell::Environment() const {
  // The map is built once; later calls return the same one, with whatever changes were made to it.
  if (environment_) return *environment_;
  environment_.emplace();
  for (const std::string& entry : settings_.environment) {
    std::string_view text(entry);
    std::size_t equals = text.find('=');
    // Entries without "=" or with nothing before it have no usable name and are skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    // Names are stored in upper case, and emplace keeps the first of two that then coincide:
    // "Path=a" followed by "PATH=b" leaves PATH as "a".
    environment_->emplace(ToUpperAscii(text.substr(0, equals)),
                          std::string(text.substr(equals + 1)));
  }
  return *environment_;
}

Shell::~Shell() = default;

std::string Shell::Prompt() const { return fs_.ToDos(cwd_) + ">"; }

// Records only errors that mean a resource has run out and tells the caller whether this was one.
// The first reason is kept, since later failures tend to follow from it.
bool Shell::NoteExhausted(const std::string& what, int error_number) {
  if (!ExhaustsResources(error_number)) return false;
  if (!exhausted_) exhausted_ = "cannot " + what + ": " + DescribeError(error_number);
  return true;
}

bool Shell::Halted() const { return exhausted_.has_value() || PendingStopSignal() != 0; }

// The entry point for a whole line. It clears what an earlier line left behind, or one exhausted
// line would halt all that follow; ERRORLEVEL is kept, so a line that sets none returns the
// previous value.
int Shell::RunLine(std::string_view line) {
  stopped_ = false;
  exhausted_.reset();
  batch_lines_ = 0;
  ExecuteLine(line, nullptr);
  return error_level_;
}

void Shell::ExecuteLine(std::string_view line, BatchFrame* frame) {
  std::optional<ParsedLine> parsed = ParseCommandLine(line);
  if (!parsed) {
    WriteLine(err_, "Syntax error");
    return;
  }
  RunParsed(*parsed, frame, std::nullopt);
}

// Runs one stage of a pipeline and calls itself for the rest. For "A | B | C" the first call runs
// A and passes "B | C" on together with A's output file.
void Shell::RunParsed(const ParsedLine& parsed, BatchFrame* frame,
                      const std::optional<std::filesystem::path>& piped_input) {
  Redirect redirect;
  if (parsed.input) redirect.input = *parsed.input;
  if (parsed.output) redirect.output = *parsed.output;
  redirect.append = parsed.append;
  // An explicit "<" wins over the pipe.
  if (piped_input && !redirect.input) redirect.host_input = piped_input;
  if (!parsed.pipe_to) {
    RunCommandText(parsed.command, redirect, frame, parsed.at_prefix, false);
    return;
  }
  // A pipe, as DOS makes one: the left side writes a temporary file that the right side
  // then reads as its standard input.
  std::optional<ParsedLine> right = ParseCommandLine(*parsed.pipe_to);
  // Both sides are checked before either runs, so a malformed pipe has no effect at all.
  if (!right || right->command.empty() || parsed.command.empty()) {
    WriteLine(err_, "Syntax error");
    return;
  }
  std::string temp = (std::filesystem::temp_directory_path() / "quilcmd-pipe-XXXXXX").string();
  // mkstemp is called for the file and its unique name only. The temporary Fd closes the
  // descriptor at once, and each side opens the file again by name.
  if (!Fd(::mkstemp(temp.data())).valid()) {
    WriteLine(err_, "Cannot create a pipe file");
    return;
  }
  // With an explicit ">" on the left the output goes there, and the right side reads an empty
  // file.
  if (!redirect.output) redirect.host_output = temp;
  RunCommandText(parsed.command, redirect, frame, parsed.at_prefix, false);
  // The left side has finished by now, so its output is complete. The file can be removed only
  // after this call returns, when every later stage has run.
  RunParsed(*right, frame, std::filesystem::path(temp));
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
}

// Starts from the streams now in force and replaces those the redirection names. False means that
// the command must not run. Input is opened before output, so a missing input file returns early
// and does not create or empty the output file.
bool Shell::OpenStreams(const Redirect& redirect, Streams& streams) {
  streams.out = out_now_;
  streams.in = in_now_;
  streams.stdin_file = stdin_file_now_;
  if (redirect.host_input) {
    int error_number = 0;
    streams.file_in = FileInputSource::Open(*redirect.host_input, &error_number);
    // Out of descriptors the command does not run at all: with no input it could decide wrongly.
    if (!streams.file_in && NoteExhausted("open " + redirect.host_input->string(), error_number)) {
      return false;
    }
    // A pipe file that cannot be opened for another reason reads as empty input.
    streams.in = streams.file_in ? static_cast<InputSource*>(streams.file_in.get()) : &null_;
    streams.stdin_file = *redirect.host_input;
  } else if (redirect.input) {
    const std::string_view name = *redirect.input;
    if (IsNullDeviceName(name) || IsConsoleDeviceName(name)) {
      streams.in = &null_;
      // The file name goes together with the stream, or the command would still be told of the
      // enclosing input file.
      streams.stdin_file.reset();
    } else {
      struct stat st {};
      std::optional<std::filesystem::path> host = fs_.Resolve(name, cwd_, st);
      // The status taken while resolving serves unless it is a link's own.
      const bool regular = host && (st.st_mode != 0 && !S_ISLNK(st.st_mode)
                                        ? S_ISREG(st.st_mode)
                                        : std::filesystem::is_regular_file(*host));
      int error_number = 0;
      if (regular) streams.file_in = FileInputSource::Open(*host, &error_number);
      if (!streams.file_in) {
        if (NoteExhausted("open " + std::string(name), error_number)) return false;
        WriteLine(err_, "File not found - " + std::string(name));
        return false;
      }
      streams.in = streams.file_in.get();
      streams.stdin_file = std::move(*host);
    }
  }
  std::optional<std::filesystem::path> out_path = redirect.host_output;
  if (!out_path && redirect.output) {
    const std::string_view name = *redirect.output;
    if (IsNullDeviceName(name)) {
      streams.out = &null_;
      return true;
    }
    if (IsConsoleDeviceName(name)) {
      // The console is the shell's own output, not the one now in force, so ">CON" gets out of an
      // enclosing redirection.
      streams.out = &out_;
      return true;
    }
    std::optional<DosFileSystem::Parent> parent = fs_.ResolveParent(name, cwd_);
    // The path must end in one definite name, since a wildcard cannot name the file to create.
    if (!parent || parent->name.empty() || HasWildcard(parent->name)) {
      WriteLine(err_, "File creation error - " + std::string(name));
      return false;
    }
    out_path = fs_.HostPathFor(parent->host_directory, parent->name);
    // The name as typed is kept for messages; a pipe file has none, and the host path stands in
    // for it.
    streams.out_name = name;
  }
  if (out_path) {
    std::string error;
    int error_number = 0;
    streams.file_out = FileOutputSink::Open(*out_path, redirect.append, error, &error_number);
    if (!streams.file_out) {
      NoteExhausted("create " + (streams.out_name.empty() ? out_path->string() : streams.out_name),
                    error_number);
      WriteLine(err_, "File creation error - " +
                          (streams.out_name.empty() ? out_path->string() : streams.out_name) +
                          " (" + error + ")");
      return false;
    }
    streams.out = streams.file_out.get();
  }
  return true;
}

// Must run after the command has finished: the file sink drops output silently once a write fails,
// and this is where the failure comes to light. A full disk can also halt the rest of the line
// here.
void Shell::ReportWriteFailure(const Streams& streams) {
  if (streams.file_out && streams.file_out->failed()) {
    WriteLine(err_, "Write failure, output incomplete - " + streams.out_name);
    NoteExhausted("write " + streams.out_name, streams.file_out->error_number());
  }
}

void Shell::RunCommandText(std::string_view text, const Redirect& redirect, BatchFrame* frame,
                           std::string_view at_prefix, bool call) {
  text = TrimBlanks(text);
  if (text.empty() || text.front() == ':') return;  // an empty line or a label
  // Both sides of a pipe and the inner commands of IF and CALL pass through here, so this one test
  // stops them all.
  if (Halted()) return;
  // Whatever runs after an extraction may change the archive it read (a batch's next line).
  BeforeEachCommand(archive_caches_);
  // Built-in first, then a batch file, then a program on PATH, else an error.
  // The word up to the first blank usually names the command; only when it names none may a
  // built-in's name end sooner ("DIR/W").
  CommandWordView split = SplitCommandWordView(text, nullptr);
  const CommandEntry* entry = FindCommand(split.word);
  if (entry == nullptr) {
    // For "DIR/W" the first split gives the word "DIR/W", which names no command; this one may
    // stop at "DIR" and leave "/W" as the rest. An equal length means the same word, so it is not
    // looked up again.
    const CommandWordView cut = SplitCommandWordView(text, &IsBuiltinCommand);
    if (cut.word.size() != split.word.size()) entry = FindCommand(cut.word);
    split = cut;
  }
  // Control commands get the raw redirection and open streams themselves if they need any.
  // Ordinary built-ins have theirs opened here, before the handler runs.
  if (entry == nullptr) {
    RunProgram(split, redirect, frame, at_prefix, call);
  } else if (entry->control != ShellControl::kNone) {
    RunControl(entry->control, split.rest, redirect, frame, call);
  } else {
    Streams streams;
    if (!OpenStreams(redirect, streams)) return;
    // The current directory is lent to the command and taken back however it ends.
    CommandContext context{fs_,       std::move(cwd_), *streams.out,
                           err_,      *streams.in,     std::move(streams.stdin_file),
                           settings_, archive_caches_, lookahead_};
    std::optional<int> status;
    try {
      status = entry->handler(context, SplitWords(split.rest));
    } catch (const Failure& failure) {
      // Exhaustion is turned into a halted line with status 1. Any other failure belongs to the
      // caller, but the directory must be handed back first, because cwd_ was moved from and would
      // be left unspecified.
      if (failure.kind() != FailureKind::kExhausted) {
        cwd_ = std::move(context.cwd);
        throw;
      }
      exhausted_ = failure.what();
      status = 1;
    } catch (const std::bad_alloc&) {
      // Running out of memory is treated the same way, with the command's text as the reason.
      exhausted_ = "cannot run " + std::string(TrimBlanks(text)) + ": " + DescribeError(ENOMEM);
      status = 1;
    } catch (...) {
      cwd_ = std::move(context.cwd);
      throw;
    }
    cwd_ = std::move(context.cwd);
    // A handler without a status, such as CD, leaves ERRORLEVEL unchanged.
    if (status) error_level_ = *status;
    ReportWriteFailure(streams);
  }
}

// Looks for a batch file or host program first and treats the word as a drive change only when
// neither is found. Every path returns once it has acted, so the final message means that nothing
// matched.
void Shell::RunProgram(CommandWordView split, const Redirect& redirect, BatchFrame* frame,
                       std::string_view at_prefix, bool call) {
  Program program;
  std::string word;
  // "@@@@@@@@.BAT" is a file name, not signs that keep a line quiet.
  if (!at_prefix.empty() && at_prefix.find_first_of(" \t") == std::string_view::npos) {
    // The signs are put back only when no blank is among them: "@@A.BAT" is looked up whole first,
    // and as "A.BAT" only if that finds nothing.
    word.reserve(at_prefix.size() + split.word.size());
    word.append(at_prefix).append(split.word);
    program = Locate(word);
  }
  if (program.kind == ProgramKind::kNone) {
    word.assign(split.word);
    program = Locate(word);
  }
  if (program.kind == ProgramKind::kBatch) {
    // %0 and then the arguments.
    std::vector<std::string> args;
    args.reserve(1 + CountWords(split.rest));
    args.push_back(std::move(word));
    AppendWords(split.rest, args);
    // Without CALL a batch file named in a batch file takes its place, as on DOS.
    if (frame != nullptr && !call) {
      // The new batch file is only recorded here, not run, and the current one is marked as ended.
      // Chained batch files therefore do not nest calls of this function.
      frame->replacement.emplace(std::move(program.path), std::move(args));
      frame->ended = true;
    } else {
      RunBatch(program.path, std::move(args), redirect);
    }
    return;
  }
  if (program.kind == ProgramKind::kHost) {
    RunHost(program.path, word, SplitWords(split.rest), redirect);
    return;
  }
  // Only a bare "D:" without arguments changes the drive. It always lands in the drive's root, as
  // no directory is remembered per drive.
  if (word.size() == 2 && word[1] == ':' && CountWords(split.rest) == 0) {
    std::optional<std::filesystem::path> root = fs_.DriveRoot(ToUpperAscii(word[0]));
    if (root) {
      cwd_ = *root;
    } else {
      WriteLine(err_, "Invalid drive");
    }
    return;
  }
  // COMMAND.COM leaves ERRORLEVEL alone when it finds nothing to run.
  WriteLine(err_, "Bad command or file name");
}

// These commands work on the shell's own state or on the batch frame, which a handler's context
// does not carry. The frame is null outside a batch file.
void Shell::RunControl(ShellControl control, std::string_view rest, const Redirect& redirect,
                       BatchFrame* frame, bool call) {
  switch (control) {
    case ShellControl::kNone:
      return;
    case ShellControl::kIf:
      If(rest, redirect, frame, call);
      return;
    case ShellControl::kFor:
      For(rest, redirect, frame, call);
      return;
    case ShellControl::kGoto:
      if (frame != nullptr) Goto(*frame, rest);
      return;
    case ShellControl::kShift:
      // The first argument is %0, so SHIFT drops that too: "A.BAT X Y" leaves X as %0 and Y as %1.
      if (frame != nullptr && !frame->args.empty()) frame->args.erase(frame->args.begin());
      return;
    case ShellControl::kCall:
      // The flag makes a batch file named here run nested and return, where it would otherwise
      // replace the current one.
      RunCommandText(rest, redirect, frame, "", true);
      return;
    case ShellControl::kEcho:
      Echo(rest, redirect);
      return;
    case ShellControl::kSet:
      Set(rest, redirect);
      return;
    case ShellControl::kExit:
      exited_ = true;
      // Ending the frame stops the batch file, and the exit flag tells the shell's user to read no
      // more lines.
      if (frame != nullptr) frame->ended = true;
      return;
    case ShellControl::kRem:
      return;
    case ShellControl::kPause: {
      Streams streams;
      if (!OpenStreams(redirect, streams)) return;
      // Nothing waits: the interpreter runs unattended.
      WriteLine(*streams.out, "Press any key to continue . . .");
      return;
    }
    case ShellControl::kHelp:
      Help(redirect);
      return;
  }
}

// The parsed parts are views into the text passed in, which must stay alive until the inner
// command has run. The call flag is handed on, so CALL keeps its effect through an IF.
void Shell::If(std::string_view rest, const Redirect& redirect, BatchFrame* frame, bool call) {
  const std::optional<IfCommandView> parsed = ParseIfView(rest);
  if (!parsed) {
    WriteLine(err_, "Syntax error");
    return;
  }
  bool holds = false;
  switch (parsed->kind) {
    case IfCommand::Kind::kErrorLevel:
      // With ERRORLEVEL 2, tests for 0, 1 and 2 hold and a test for 3 does not, so batch files
      // test the highest level first.
      holds = error_level_ >= parsed->level;
      break;
    case IfCommand::Kind::kExist:
      holds = Exists(parsed->name);
      break;
    case IfCommand::Kind::kCompare:
      holds = parsed->left == parsed->right;
      break;
  }
  // The redirection belongs to the command; it is opened only when that command runs.
  if (holds != parsed->negate) RunCommandText(parsed->command, redirect, frame, "", call);
}

}  // namespace quillar
