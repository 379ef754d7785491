// A scratch collection for whole runs with the duplicate index: ZIPS/ with archives made by
// zip, BAD/, NODESC/ and COPY/ beside it, QUIL.CFG with DUPCHECK "Y".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/quillar_run.h"

namespace quillar::testing {

class IndexRunTest : public ::testing::Test {
 protected:
  IndexRunTest() {
    for (const char* dir : {"ZIPS", "BAD", "NODESC", "COPY"}) scratch.MakeDirectory(dir);
    scratch.Write("QUIL.DAT", "Y\r\n");
    config.DUPCHECK = "Y";
  }

  /// ZIPS/<name> made by zip from FILE_ID.DIZ (when `diz` is not empty) and a text member.
  void Zip(const std::string& name, const std::string& diz = "A test archive\r\n") {
    const std::string source = "src/" + name + "/";
    scratch.Write(source + "DATA.TXT", "Some text to store in the archive.\r\n");
    std::string members = "DATA.TXT";
    if (!diz.empty()) {
      scratch.Write(source + "FILE_ID.DIZ", diz);
      members = "FILE_ID.DIZ DATA.TXT";
    }
    Sh("cd '" + (scratch / source).string() + "' && zip -q -X '" +
       (scratch / ("ZIPS/" + name)).string() + "' " + members);
  }
  /// ZIPS/<name> that fails its test: a stored member whose data is changed.
  void BrokenZip(const std::string& name) {
    Zip(name);
    std::string bytes = *scratch.Read("ZIPS/" + name);
    bytes[30 + 11 + 4] ^= 0x55;  // inside FILE_ID.DIZ's data, behind its local header
    scratch.Write("ZIPS/" + name, bytes);
  }

  RunResult Run(std::map<std::string, std::optional<std::string>> env = {}) {
    scratch.Write("QUIL.CFG", config.Text());
    return RunQuillar(scratch.path(), {"ZIPS"}, std::move(env));
  }
  std::string Index() const { return scratch.Read("FILE.IDX").value_or("<no FILE.IDX>"); }
  bool InZips(const std::string& name) const { return scratch.Exists("ZIPS/" + name); }

  /// The screen lines of a duplicate: the bar in 15 on 4, the name in 15 on 0, an empty line.
  static std::string Block(const std::string& name) {
    return Colour(15, 4) + " Duplicate Removed " + Colour(15, 0) + " " + name + "\n\n";
  }
  /// The console from the banner to the FILE.LST step.
  static std::string Opening(bool seeded) {
    std::string text =
        BannerText() + "\n" + Colour(15, 0) + "Using FILE.IDX to check for duplicates..\n";
    if (seeded) text += Colour(12, 0) + "\n" + Colour(15, 0) + "Starting New FILE.IDX file..\n";
    return text + Colour(11, 0) + "Creating/appending to FILE.LST\n";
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
};

}  // namespace quillar::testing
