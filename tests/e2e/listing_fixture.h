// A scratch collection for whole runs of the listing: ZIPS/ with archives made by zip and
// arj, BAD/, NODESC/ and COPY/ beside it, QUIL.DAT, and QUIL.CFG written at each run.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/quillar_run.h"

namespace quillar::testing {

/// The names of the entries in a host directory.
inline std::set<std::string> Names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename());
  }
  return names;
}

class ListingRunTest : public ::testing::Test {
 protected:
  ListingRunTest() {
    for (const char* dir : {"ZIPS", "BAD", "NODESC", "COPY"}) scratch.MakeDirectory(dir);
    scratch.Write("QUIL.DAT", "Y\r\n");
  }

  /// ZIPS/<name> made by zip (stored) or arj (by the extension), holding FILE_ID.DIZ when
  /// `diz` is given and a text member of `filler` bytes.
  void Archive(const std::string& name, const std::optional<std::string>& diz,
               std::size_t filler = 40) {
    const std::string source = "src/" + name + "/";
    scratch.Write(source + "DATA.TXT", std::string(filler, 'd'));
    std::string members = "DATA.TXT";
    if (diz) {
      scratch.Write(source + "FILE_ID.DIZ", *diz);
      members = "FILE_ID.DIZ DATA.TXT";
    }
    const std::string target = (scratch / ("ZIPS/" + name)).string();
    Sh("rm -f '" + target + "'");
    const bool arj = name.size() > 4 && name.substr(name.size() - 4) == ".ARJ";
    Sh("cd '" + (scratch / source).string() + "' && touch -t 199501011200 " + members + " && " +
       (arj ? "arj a -y -m0 '" + target + "' " + members + " > /dev/null"
            : "zip -q -X -0 '" + target + "' " + members));
  }
  /// As `Archive`, then grown through its filler member to exactly `size` bytes.
  void SizedArchive(const std::string& name, const std::optional<std::string>& diz,
                    std::size_t size) {
    Archive(name, diz, 1000);
    const std::size_t made = scratch.Read("ZIPS/" + name)->size();
    Archive(name, diz, 1000 + size - made);
    ASSERT_EQ(scratch.Read("ZIPS/" + name)->size(), size) << name;
  }
  /// An archive whose stored FILE_ID.DIZ data is changed, so that its test fails.
  void BrokenArchive(const std::string& name) {
    Archive(name, std::string("A damaged archive\r\n"));
    std::string bytes = *scratch.Read("ZIPS/" + name);
    bytes[bytes.find("damaged")] ^= 0x20;
    scratch.Write("ZIPS/" + name, bytes);
  }
  /// Sets a file's modification time ("YYYYMMDDhhmm").
  void Date(const std::string& relative, const std::string& stamp) {
    Sh("touch -t " + stamp + " '" + (scratch / relative).string() + "'");
  }

  RunResult Run(std::map<std::string, std::optional<std::string>> env = {}) {
    scratch.Write("QUIL.CFG", config.Text());
    RunResult r = RunQuillar(scratch.path(), {"ZIPS"}, std::move(env));
    loop = Loop(r.out);
    return r;
  }
  /// The console after the listing is opened (the FILE.LST message and its empty line), the
  /// closing colour reset taken off.
  static std::string Loop(const std::string& out) {
    const std::string mark = "Creating/appending to FILE.LST\n\n";
    std::size_t at = out.find(mark);
    std::string rest = at == std::string::npos ? out : out.substr(at + mark.size());
    const std::string reset = kReset;
    if (rest.size() >= reset.size() && rest.substr(rest.size() - reset.size()) == reset) {
      rest.resize(rest.size() - reset.size());
    }
    return rest;
  }
  /// Console text written with "{fg/bg}" for each colour change.
  static std::string Screen(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t close = text.find('}', i);
      if (text[i] == '{' && close != std::string::npos) {
        const std::size_t slash = text.find('/', i);
        out += Colour(std::stoi(text.substr(i + 1, slash - i - 1)),
                      std::stoi(text.substr(slash + 1, close - slash - 1)));
        i = close;
      } else {
        out += text[i];
      }
    }
    return out;
  }
  std::string Listing() const { return scratch.Read("FILE.LST").value_or("<no FILE.LST>"); }
  bool In(const std::string& dir, const std::string& name) const {
    return scratch.Exists(dir + "/" + name);
  }
  static int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  Scratch scratch;
  QuilConfig config;
  std::string loop;
};

/// The separator line of every record, with its line end.
inline const std::string kSeparator = std::string(31, ' ') + "| \r\n";
/// The indent of the description echo.
inline const std::string kEcho(20, ' ');

}  // namespace quillar::testing
