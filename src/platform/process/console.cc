/*
 * Shows PC text on a stdio stream, translating colours to ANSI sequences and, in a UTF-8 locale,
 * high bytes to glyphs. Colours are held back until text needs them, and the column is tracked
 * modulo the width so that `Write` can decide when to break the line. Raw command output moves the
 * same column but bypasses both translations.
 */
#include "platform/process/console.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace quillar {

namespace {

// PC colour number to ANSI colour number: the PC puts blue in bit 0, ANSI puts red there.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Code page 437, bytes 127 to 255.
constexpr std::array<std::string_view, 129> kCp437High = {
    "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê",       "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö",       "Ü", "¢", "£", "¥", "₧", "ƒ", "á",
    "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬",       "½", "¼", "¡", "«", "»", "░", "▒",
    "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗",       "╝", "╜", "╛", "┐", "└", "┴", "┬",
    "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",       "═", "╬", "╧", "╨", "╤", "╥", "╙",
    "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌",       "▐", "▀", "α", "ß", "Γ", "π", "Σ",
    "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε",       "∩", "≡", "±", "≥", "≤", "⌠", "⌡",
    "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xC2\xA0"};

}  // namespace

// Byte 127 is entry 0 and byte 255 entry 128; lower bytes give an empty view.
std::string_view Cp437Glyph(unsigned char byte) {
  return byte >= 127 ? kCp437High[byte - 127] : std::string_view();
}

ConsoleSettings DetectConsoleSettings(const Settings& environment) {
  ConsoleSettings settings;
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  settings.colour = (terminal || environment.force_colour) && !environment.no_colour;
  // nl_langinfo reports the character set of the current locale, so the user's is set for the
  // query. LC_CTYPE is left at "C" afterwards, for the whole process.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  settings.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  struct winsize size {};
  if (terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    settings.width = size.ws_col;
  }
  return settings;
}

Console::Console(std::FILE* stream, ConsoleSettings settings)
    : stream_(stream), settings_(settings) {
  // The width is a divisor in `Advance` and must not be zero.
  if (settings_.width < 1) settings_.width = 80;
}

Console::~Console() { Finish(); }

void Console::SetColours(int foreground, int background) {
  // The masks keep the colour table's index within 0 to 7, after 8 is taken off a bright
  // foreground.
  foreground_ = foreground & 15;
  background_ = background & 7;
  colours_pending_ = true;
}

void Console::EmitColours() {
  if (!colours_pending_ || !settings_.colour) return;
  // Foreground 9 on background 1 gives 90 + 4 and 40 + 4: "94;44", bright blue on blue.
  const int fg = foreground_ < 8 ? 30 + kPcToAnsi[foreground_] : 90 + kPcToAnsi[foreground_ - 8];
  std::fprintf(stream_, "\x1b[%d;%dm", fg, 40 + kPcToAnsi[background_]);
  colours_pending_ = false;
  colours_used_ = true;
}

void Console::Advance(std::size_t columns) {
  // At width 80, five columns written at column 75 give 0: a full line counts as the start of the
  // next.
  column_ = static_cast<int>((column_ + columns) % settings_.width);
}

void Console::EmitText(std::string_view text) {
  if (!settings_.utf8) {
    std::fwrite(text.data(), 1, text.size(), stream_);
    return;
  }
  // One write for the whole text: the stream is locked once, not once per character.
  std::string out;
  out.reserve(text.size() + 16);
  for (unsigned char c : text) {
    if (c >= 127) {
      out.append(Cp437Glyph(c));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  std::fwrite(out.data(), 1, out.size(), stream_);
}

// One byte is one column here. At width 80 and column 70, ten bytes still fit and eleven break the
// line; at column 0 even an overlong text gets no break first.
void Console::Write(std::string_view text) {
  // A text that does not fit behind the cursor starts on a new line.
  if (column_ > 0 && static_cast<int>(text.size()) > settings_.width - column_) {
    EmitColours();
    std::fputc('\n', stream_);
    column_ = 0;
  }
  EmitColours();
  EmitText(text);
  Advance(text.size());
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  EmitColours();
  std::fputc('\n', stream_);
  column_ = 0;
}

void Console::WriteRaw(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream_);
  for (char c : bytes) {
    if (c == '\n' || c == '\r') {
      column_ = 0;
    } else if (c == '\t') {
      // Column 10 goes to 16; at width 80, column 79 wraps to 0.
      column_ = ((column_ / 8 + 1) * 8) % settings_.width;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      Advance(1);  // one column per character, not per UTF-8 continuation byte
    }
  }
}

// May be called repeatedly: the reset goes out once until colours are written again. The stream
// stays open.
void Console::Finish() {
  if (colours_used_ && settings_.colour) {
    std::fputs("\x1b[0m", stream_);
    colours_used_ = false;
  }
  std::fflush(stream_);
}

}  // namespace quillar
