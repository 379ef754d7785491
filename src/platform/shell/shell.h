#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_fs.h"
#include "platform/interfaces/output_sink.h"
#include "platform/interfaces/settings.h"

namespace quillar {

struct ArchiveCaches;
struct ParsedLine;
struct CommandWordView;
enum class ShellControl;
class ArchiveLookahead;

/// The command interpreter: DIR, COPY, MOVE, DEL, IF, batch files, redirection, the
/// built-in archivers and host programs on PATH.
class Shell {
 public:
  /// A batch run (nested calls included) stops after this many lines: a GOTO loop ends.
  static constexpr std::size_t kBatchLineLimit = 100000;

  /// `out` and `err` are the interpreter's own standard output and error; `settings` (kept by
  /// reference, it must outlive the interpreter) give the variables, PATH and the time limit.
  /// `archive_caches`: what the archivers keep between commands, the run's (null: nothing is
  /// kept).
  Shell(const DosFileSystem& fs, std::filesystem::path cwd, OutputSink& out, OutputSink& err,
        const Settings& settings, ArchiveCaches* archive_caches = nullptr,
        ArchiveLookahead* lookahead = nullptr);
  ~Shell();

  /// Runs one command line (a batch file named by it runs to its end). Returns ERRORLEVEL.
  int RunLine(std::string_view line);
  /// ERRORLEVEL: the exit status of the last program run.
  int error_level() const { return error_level_; }
  /// True once EXIT was run.
  bool exited() const { return exited_; }
  /// The interpreter's current directory (a host path); CD changes it.
  const std::filesystem::path& cwd() const { return cwd_; }
  /// The prompt, "C:\SRV>".
  std::string Prompt() const;
  /// False after ECHO OFF.
  bool echo_on() const { return echo_on_; }
  /// Set when a write of the line's own files (a redirection, an extracted file) failed for
  /// lack of space or a failing device: what failed and why. Nothing more of the line ran.
  const std::optional<std::string>& exhausted() const { return exhausted_; }
  /// Lowers the batch line limit (for tests of a batch file that never ends).
  void set_batch_line_limit(std::size_t limit) { batch_line_limit_ = limit; }

 private:
  struct BatchFrame;
  struct Redirect;
  struct Streams;
  enum class ProgramKind { kNone, kBatch, kHost };
  struct Program {
    ProgramKind kind = ProgramKind::kNone;
    std::filesystem::path path;
  };

  void ExecuteLine(std::string_view line, BatchFrame* frame);
  void RunParsed(const ParsedLine& parsed, BatchFrame* frame,
                 const std::optional<std::filesystem::path>& piped_input);
  void RunCommandText(std::string_view text, const Redirect& redirect, BatchFrame* frame,
                      std::string_view at_prefix, bool call);
  void RunProgram(CommandWordView split, const Redirect& redirect, BatchFrame* frame,
                  std::string_view at_prefix, bool call);
  void RunControl(ShellControl control, std::string_view rest, const Redirect& redirect,
                  BatchFrame* frame, bool call);
  void If(std::string_view rest, const Redirect& redirect, BatchFrame* frame, bool call);
  bool OpenStreams(const Redirect& redirect, Streams& streams);
  void RunBatch(const std::filesystem::path& path, std::vector<std::string> args,
                const Redirect& redirect);
  bool LoadBatch(const std::filesystem::path& path, BatchFrame& frame);
  void RunHost(const std::filesystem::path& program, const std::string& word,
               const std::vector<std::string>& args, const Redirect& redirect);
  Program Locate(const std::string& word) const;
  bool Exists(std::string_view name) const;
  std::optional<std::string> Variable(std::string_view name) const;
  void Goto(BatchFrame& frame, std::string_view label);
  void For(std::string_view rest, const Redirect& redirect, BatchFrame* frame, bool call);
  void Echo(std::string_view rest, const Redirect& redirect);
  void Set(std::string_view rest, const Redirect& redirect);
  void Help(const Redirect& redirect);
  void ReportWriteFailure(const Streams& streams);
  /// True once nothing more may run: the space is exhausted or a stop signal arrived. A
  /// batch goes no further then, so that no later line acts on a step cut short (a test
  /// whose archiver was stopped must not move its archive away).
  bool Halted() const;
  /// After an operation failed with `error_number`: a full disk, a failing device or a
  /// process out of descriptors or memory halts the interpreter ("cannot `what`: why"),
  /// and true says so: the DOS message for the failure would name the wrong cause.
  bool NoteExhausted(const std::string& what, int error_number);

  const DosFileSystem& fs_;
  std::filesystem::path cwd_;
  OutputSink& out_;
  OutputSink& err_;
  const Settings& settings_;
  ArchiveCaches* archive_caches_;
  ArchiveLookahead* lookahead_;
  int error_level_ = 0;
  bool exited_ = false;

  NullDevice null_;
  OutputSink* out_now_;  // standard output, redirected for a whole batch file
  InputSource* in_now_;  // standard input, likewise
  std::optional<std::filesystem::path> stdin_file_now_;
  /// The variables, copied from the settings' environment at first use.
  std::map<std::string, std::string>& Environment() const;
  mutable std::optional<std::map<std::string, std::string>> environment_;  // names in capitals
  bool echo_on_ = true;
  bool stopped_ = false;  // the batch line limit was reached
  std::optional<std::string> exhausted_;
  std::size_t batch_lines_ = 0;
  std::size_t batch_line_limit_ = kBatchLineLimit;
  int call_depth_ = 0;
};

}  // namespace quillar
