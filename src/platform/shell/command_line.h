#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/ascii.h"

namespace quillar {

/// A command line with its redirections taken out.
struct ParsedLine {
  bool quiet = false;  ///< the line began with "@": not shown when a batch echoes
  /// The "@" signs (and blanks between them) taken off the front, so that a file named
  /// "@@@@@@@@.BAT" can still be found by its whole name.
  std::string at_prefix;
  std::string command;                 ///< the rest, blanks at both ends removed
  std::optional<std::string> input;    ///< the "<" target as written
  std::optional<std::string> output;   ///< the ">" or ">>" target as written
  bool append = false;                 ///< the output target came with ">>"
  std::optional<std::string> pipe_to;  ///< the text after the first "|", still unparsed
};

/// Cuts a line into command text and redirections. A redirection may stand anywhere; its
/// target runs to the next blank, tab, "<", ">" or "|". The last of several of one kind
/// counts. Quotes mean nothing. Nothing when a redirection has no target.
std::optional<ParsedLine> ParseCommandLine(std::string_view line);

/// `ParseCommandLine` into a `ParsedLine` that is used again from line to line, so that its
/// strings keep their room. False for a syntax error; `parsed` then holds nothing of use.
bool ParseCommandLineInto(std::string_view line, ParsedLine& parsed);

/// The command word and what follows it (its first blank kept, as ECHO needs it).
struct CommandWord {
  std::string word;
  std::string rest;
};

/// `CommandWord` as views into the text it was taken from.
struct CommandWordView {
  std::string_view word;
  std::string_view rest;
};

/// Takes the command word off a command text. The word ends at a blank or tab; "DIR/W" and
/// "CD\", "CD..", "ECHO." also end it when `is_builtin` knows the part before.
CommandWord SplitCommandWord(std::string_view text, bool (*is_builtin)(std::string_view));

/// `SplitCommandWord` without copies: the views point into `text`.
CommandWordView SplitCommandWordView(std::string_view text, bool (*is_builtin)(std::string_view));

/// Words separated by blanks and tabs.
std::vector<std::string> SplitWords(std::string_view text);

/// How many words `SplitWords` finds in the text.
std::size_t CountWords(std::string_view text);

/// The words of `SplitWords`, added behind those `words` holds.
void AppendWords(std::string_view text, std::vector<std::string>& words);

/// True for the DOS names of the null device: NUL, NUL:, NUL.EXT, any case, with or without
/// a directory in front ("C:\BAD\NUL").
bool IsNullDeviceName(std::string_view name);

/// True for CON (the console), as for `IsNullDeviceName`.
bool IsConsoleDeviceName(std::string_view name);

/// The text without blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace quillar
