// Whole runs with the duplicate index: the listing's scratch collection with DUPCHECK "Y".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/listing_fixture.h"

namespace quillar::testing {

class IndexRunTest : public ListingRunTest {
 protected:
  IndexRunTest() { config.DUPCHECK = "Y"; }

  /// ZIPS/<name> holding FILE_ID.DIZ (when `diz` is not empty) and a text member.
  void Zip(const std::string& name, const std::string& diz = "A test archive\r\n") {
    Archive(name, diz.empty() ? std::nullopt : std::optional<std::string>(diz));
  }
  /// ZIPS/<name> that fails its test.
  void BrokenZip(const std::string& name) { BrokenArchive(name); }

  std::string Index() const { return scratch.Read("FILE.IDX").value_or("<no FILE.IDX>"); }
  bool InZips(const std::string& name) const { return In("ZIPS", name); }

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
};

}  // namespace quillar::testing
