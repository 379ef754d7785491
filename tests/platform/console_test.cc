#include "platform/process/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quillar {
namespace {

// Runs `body` on a console over a memory stream and returns what it wrote.
template <typename Body>
std::string Capture(ConsoleSettings settings, Body body) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  {
    Console console(stream, settings);
    body(console);
  }
  std::fclose(stream);
  std::string out(buffer, size);
  std::free(buffer);
  return out;
}

TEST(Console, ColoursMapThePcPaletteToAnsi) {
  ConsoleSettings settings;
  settings.colour = true;
  const std::string out = Capture(settings, [](Console& c) {
    c.SetColours(1, 0);  // blue
    c.Write("a");
    c.SetColours(4, 0);  // red
    c.Write("b");
    c.SetColours(6, 0);  // brown
    c.Write("c");
    c.SetColours(12, 0);  // light red
    c.Write("d");
    c.SetColours(15, 4);  // white on red
    c.Write("e");
    c.SetColours(9, 0);
    c.SetColours(9, 0);  // set twice before one text: written once
    c.WriteLine("f");
    c.SetColours(9, 0);  // set again before the next text: written again
    c.WriteLine("g");
  });
  EXPECT_EQ(out,
            "\x1b[34;40ma\x1b[31;40mb\x1b[33;40mc\x1b[91;40md\x1b[97;41me\x1b[94;40mf\n"
            "\x1b[94;40mg\n\x1b[0m");
}

TEST(Console, NoColourWritesTextOnly) {
  const std::string out = Capture(ConsoleSettings{}, [](Console& c) {
    c.SetColours(14, 0);
    c.WriteLine("[ok]");
  });
  EXPECT_EQ(out, "[ok]\n");
}

TEST(Console, TextThatDoesNotFitBehindTheCursorStartsANewLine) {
  struct Case {
    int first;   // columns written before
    int second;  // length of the next text
    bool new_line;
  };
  const Case cases[] = {
      {30, 50, false}, {30, 51, true}, {0, 200, false}, {79, 1, false}, {79, 2, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.first) + "+" + std::to_string(k.second));
    const std::string out = Capture(ConsoleSettings{}, [&](Console& c) {
      c.Write(std::string(k.first, 'a'));
      c.Write(std::string(k.second, 'b'));
    });
    const std::string expected =
        std::string(k.first, 'a') + (k.new_line ? "\n" : "") + std::string(k.second, 'b');
    EXPECT_EQ(out, expected);
  }
}

TEST(Console, CursorFollowsWhatCommandsWrite) {
  const std::string out = Capture(ConsoleSettings{}, [](Console& c) {
    c.Write("Testing X... ");
    c.WriteRaw("        1 file(s) copied\n");
    EXPECT_EQ(c.column(), 0);
    c.WriteRaw(std::string(70, 'x'));
    c.Write("0123456789");  // exactly fills the line
    EXPECT_EQ(c.column(), 0);
  });
  EXPECT_EQ(out.back(), '9');
}

TEST(Console, Cp437BytesBecomeUtf8GlyphsOnlyInUtf8Mode) {
  ConsoleSettings utf8;
  utf8.utf8 = true;
  const std::string art = "\xC9\xCD\xBB \xB0\xB1\xB2 \x7F";
  EXPECT_EQ(Capture(utf8, [&](Console& c) { c.Write(art); }), "╔═╗ ░▒▓ ⌂");
  EXPECT_EQ(Capture(ConsoleSettings{}, [&](Console& c) { c.Write(art); }), art);
  // A glyph takes one column: 80 box characters fill one line exactly.
  Capture(utf8, [](Console& c) {
    c.Write(std::string(80, '\xCD'));
    EXPECT_EQ(c.column(), 0);
  });
}

}  // namespace
}  // namespace quillar
