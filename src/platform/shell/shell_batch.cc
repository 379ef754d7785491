// The interpreter's batch files and its own commands: ECHO, SET, GOTO, HELP, IF EXIST.

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/dos/dos_names.h"
#include "platform/dos/held_files.h"
#include "platform/shell/command_line.h"
#include "platform/shell/command_table.h"
#include "platform/shell/file_selection.h"
#include "platform/shell/for_command.h"
#include "platform/shell/shell_internal.h"

namespace quillar {
namespace {

// Sixteen batch files may be nested; a seventeenth is refused. One that replaces another without
// CALL does not add to the depth.
constexpr int kMaxCallDepth = 16;

}  // namespace

bool Shell::LoadBatch(const std::filesystem::path& path, BatchFrame& frame) {
  // A file held in memory is split where it lies.
  if (const auto held = fs_.held_files() != nullptr ? fs_.held_files()->Find(path) : nullptr) {
    frame.reader = std::make_unique<LinesBatchReader>(SplitBatchText(held->data));
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      NoteExhausted("open " + path.string(), errno);
      return false;
    }
    const std::string bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
    frame.reader = std::make_unique<LinesBatchReader>(SplitBatchText(bytes));
  }
  frame.ended = false;
  frame.replacement.reset();
  return true;
}

void Shell::RunBatch(const std::filesystem::path& path, std::vector<std::string> args,
                     const Redirect& redirect) {
  if (call_depth_ >= kMaxCallDepth) {
    WriteLine(err_, "Batch files called too deeply - " + args.front());
    error_level_ = 1;
    return;
  }
  Streams streams;
  if (!OpenStreams(redirect, streams)) return;
  // The batch's redirection holds for every line of it.
  OutputSink* saved_out = out_now_;
  InputSource* saved_in = in_now_;
  std::optional<std::filesystem::path> saved_stdin = stdin_file_now_;
  out_now_ = streams.out;
  in_now_ = streams.in;
  stdin_file_now_ = streams.stdin_file;
  ++call_depth_;
  bool saved_echo = echo_on_;

  BatchFrame frame;
  frame.name = args.front();
  frame.args = std::move(args);
  bool loaded = LoadBatch(path, frame);
  if (!loaded && !Halted()) WriteLine(err_, "Batch file missing - " + frame.name);
  while (loaded && !exited_ && !stopped_) {
    while (!frame.ended && !exited_ && !stopped_ && !Halted()) {
      const std::string* line = frame.reader->NextLine();
      if (line == nullptr) break;
      if (++batch_lines_ > batch_line_limit_) {
        WriteLine(err_, "Batch file stopped after " + std::to_string(batch_line_limit_) +
                            " lines, it does not end - " + frame.name);
        error_level_ = 1;
        stopped_ = true;
        break;
      }
      const std::string& expanded = frame.expanded;
      ExpandBatchLineInto(
          *line, frame.args, [this](std::string_view name) { return Variable(name); },
          frame.expanded);
      const ParsedLine& parsed = frame.parsed;
      if (!ParseCommandLineInto(expanded, frame.parsed)) {
        WriteLine(err_, "Syntax error");
        continue;
      }
      if (!parsed.command.empty() && parsed.command.front() == ':') continue;
      if (echo_on_ && !parsed.quiet && !TrimBlanks(expanded).empty()) {
        out_now_->Write("\r\n" + Prompt() + std::string(TrimBlanks(expanded)) + "\r\n");
      }
      RunParsed(parsed, &frame, std::nullopt);
    }
    if (!frame.replacement || exited_ || stopped_) break;
    auto [next_path, next_args] = std::move(*frame.replacement);
    frame.name = next_args.front();
    frame.args = std::move(next_args);
    loaded = LoadBatch(next_path, frame);
    if (!loaded && !Halted()) WriteLine(err_, "Batch file missing - " + frame.name);
  }

  if (call_depth_ == 1) echo_on_ = saved_echo;
  --call_depth_;
  out_now_ = saved_out;
  in_now_ = saved_in;
  stdin_file_now_ = saved_stdin;
  ReportWriteFailure(streams);
}

// Runs the command once for each value, through the dispatcher, so it may be a built-in, a batch
// file or another control command.
void Shell::For(std::string_view rest, const Redirect& redirect, BatchFrame* frame, bool call) {
  std::optional<ForCommand> parsed = ParseFor(rest);
  if (!parsed) {
    WriteLine(err_, "Syntax error");
    return;
  }
  for (const std::string& item : parsed->items) {
    std::vector<std::string> values;
    if (HasWildcard(item)) {
      // A pattern stands for the files it matches, with the directory as it was written.
      std::optional<FileSelection> selection = SelectFiles(fs_, cwd_, item);
      // For "C:\SRV\*.TXT" the last separator is at index 6, so the prefix is "C:\SRV\" and a
      // match A.TXT becomes "C:\SRV\A.TXT". Without a separator the prefix is empty.
      std::size_t cut = item.find_last_of("\\/:");
      std::string prefix = cut == std::string::npos ? "" : item.substr(0, cut + 1);
      if (selection) {
        // The names are gathered before the command first runs, so files it creates or renames do
        // not disturb this pattern's list. A pattern without matches runs nothing.
        for (const DosDirEntry& file : selection->files) values.push_back(prefix + file.name);
      }
    } else {
      values.push_back(item);
    }
    for (const std::string& value : values) {
      // A batch file named without CALL marks the frame as ended, so the loop stops after the
      // first value and that batch file takes over.
      if (exited_ || stopped_ || (frame != nullptr && frame->ended)) return;
      RunCommandText(SubstituteForVariable(parsed->command, parsed->variable, value), redirect,
                     frame, "", call);
    }
  }
}

void Shell::Goto(BatchFrame& frame, std::string_view label) {
  std::vector<std::string> words = SplitWords(label);
  if (words.empty()) {
    WriteLine(err_, "Label not found");
    frame.ended = true;
    return;
  }
  // The search starts at the top, so labels may lie behind the GOTO and the first of two equal
  // ones wins. The reader is left just after the label, where RunBatch reads on. A missing label
  // ends this batch file but not its caller.
  frame.reader->Rewind();
  while (const std::string* line = frame.reader->NextLine()) {
    if (IsLabelLine(*line, words.front())) return;
  }
  WriteLine(err_, "Label not found");
  frame.ended = true;
}

void Shell::Echo(std::string_view rest, const Redirect& redirect) {
  std::string_view text = TrimBlanks(rest);
  // The switch is handled before the streams are opened, so "ECHO OFF > X" creates no file.
  if (EqualsIgnoreCase(text, "ON") || EqualsIgnoreCase(text, "OFF")) {
    echo_on_ = EqualsIgnoreCase(text, "ON");
    return;
  }
  Streams streams;
  if (!OpenStreams(redirect, streams)) return;
  // An empty rest is caught here, which keeps substr(1) below in range. Further blanks are text:
  // two blanks before HI print " HI".
  if (text.empty() && (rest.empty() || rest.front() == ' ' || rest.front() == '\t')) {
    WriteLine(*streams.out, echo_on_ ? "ECHO is on" : "ECHO is off");
  } else {
    // The one character after ECHO separates; "ECHO." writes an empty line.
    WriteLine(*streams.out, rest.substr(1));
  }
  ReportWriteFailure(streams);
}

// Without text it lists the variables, sorted by name because the map is ordered. Otherwise it
// sets or removes one.
void Shell::Set(std::string_view rest, const Redirect& redirect) {
  std::string_view text = TrimBlanks(rest);
  if (text.empty()) {
    Streams streams;
    if (!OpenStreams(redirect, streams)) return;
    for (const auto& [name, value] : Environment()) WriteLine(*streams.out, name + "=" + value);
    ReportWriteFailure(streams);
    return;
  }
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    WriteLine(err_, "Syntax error");
    return;
  }
  // Blanks around the name are dropped but those after "=" are kept: "SET A = b" gives A the value
  // " b".
  std::string name = ToUpperAscii(TrimBlanks(text.substr(0, equals)));
  std::string value(text.substr(equals + 1));
  // "SET A=" removes the variable, so a later lookup finds nothing rather than an empty text.
  if (value.empty()) {
    Environment().erase(name);
  } else {
    Environment()[name] = value;
  }
}

void Shell::Help(const Redirect& redirect) {
  Streams streams;
  if (!OpenStreams(redirect, streams)) return;
  for (const CommandEntry& entry : CommandTable()) {
    std::string name(entry.name);
    // Pads the name to a column of ten, and would cut a longer one.
    name.resize(10, ' ');
    WriteLine(*streams.out, name + std::string(entry.help));
  }
  WriteLine(*streams.out, "Any other word runs a batch file or a program found on PATH.");
}

std::optional<std::string> Shell::Variable(std::string_view name) const {
  auto& environment = Environment();
  auto found = environment.find(ToUpperAscii(name));
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

bool Shell::Exists(std::string_view name) const {
  if (IsNullDeviceName(name)) {
    // "IF EXIST C:\BAD\NUL" is DOS's test for a directory.
    std::size_t slash = name.find_last_of("\\/");
    if (slash == std::string_view::npos) return true;
    std::string directory(name.substr(0, slash + 1));
    std::optional<std::filesystem::path> host = fs_.Resolve(directory, cwd_);
    return host && std::filesystem::is_directory(*host);
  }
  HeldFiles::Aware aware(fs_.held_files());
  std::optional<DosFileSystem::Parent> parent = fs_.ResolveParent(name, cwd_);
  if (!parent || parent->name.empty()) return false;
  if (!HasWildcard(parent->name)) {
    std::optional<DosDirEntry> entry = fs_.Find(parent->host_directory, parent->name);
    return entry && !entry->is_directory;
  }
  for (const DosDirEntry& entry : fs_.List(parent->host_directory, parent->name)) {
    if (!entry.is_directory) return true;
  }
  return false;
}

}  // namespace quillar
