#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/interfaces/output_sink.h"
#include "platform/interfaces/settings.h"

namespace quillar {

/// How the console shows what is written to it.
struct ConsoleSettings {
  bool colour = false;  ///< ANSI colour sequences for the PC colours
  bool utf8 = false;    ///< bytes 127-255 shown as their code page 437 glyphs in UTF-8
  int width = 80;       ///< columns of a screen line
};

/// The settings for standard output: colour on a terminal or with FORCE_COLOR (not "0"),
/// off with NO_COLOR; UTF-8 glyphs when the locale's character set is UTF-8; the terminal's
/// width, else 80.
ConsoleSettings DetectConsoleSettings(const Settings& environment);

/// The colour text console over a stdio stream. It keeps the cursor column so that a text
/// that does not fit behind the cursor starts on a new line, as on the PC screen, also for
/// what commands write through `RawSink`.
class Console {
 public:
  Console(std::FILE* stream, ConsoleSettings settings);
  ~Console();

  /// The colours of later text; written out before the next text, once per call.
  void SetColours(int foreground, int background);
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  /// Bytes a command writes, shown as they are (line ends included); the column follows.
  void WriteRaw(std::string_view bytes);
  /// Resets the colours if any were set, and flushes.
  void Finish();
  int column() const { return column_; }

  /// A sink that writes through `WriteRaw`.
  OutputSink& RawSink() { return raw_sink_; }

 private:
  struct Sink : OutputSink {
    explicit Sink(Console& c) : console(c) {}
    void Write(std::string_view bytes) override { console.WriteRaw(bytes); }
    Console& console;
  };
  void EmitColours();
  void EmitText(std::string_view text);
  void Advance(std::size_t columns);

  std::FILE* stream_;
  ConsoleSettings settings_;
  int foreground_ = 7;
  int background_ = 0;
  bool colours_pending_ = false;
  bool colours_used_ = false;
  int column_ = 0;
  Sink raw_sink_{*this};
};

/// The UTF-8 form of a code page 437 byte from 127 up.
std::string_view Cp437Glyph(unsigned char byte);

}  // namespace quillar
