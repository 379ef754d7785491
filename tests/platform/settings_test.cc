/*
 * Checks how ReadSettings turns a list of NAME=value strings into a Settings value. Each test
 * passes its entries through From, which ends the list as ReadSettings needs it, and then compares
 * single fields. Nothing is read from the process's own environment, so the cases do not depend on
 * the machine or on each other.
 */
#include "platform/interfaces/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillar {
namespace {

Settings From(std::vector<const char*> entries) {
  // ReadSettings gets a bare pointer without a count, so the null entry is what marks the end of
  // the list.
  entries.push_back(nullptr);
  return ReadSettings(entries.data());
}

TEST(Settings, EachVariableAndItsDefault) {
  const Settings none = From({});
  EXPECT_TRUE(none.drives.empty());
  EXPECT_EQ(none.member_limit, 1u << 20);
  EXPECT_EQ(none.search_path, "/usr/local/bin:/usr/bin:/bin");
  EXPECT_TRUE(none.comspec.empty());
  EXPECT_FALSE(none.time_zone_set);

  const Settings set =
      From({"QUILLAR_DRIVE_E=/srv/bbs", "QUILLAR_DRIVE_F=", "QUILLAR_DIZ_LIMIT=200",
            "COMSPEC=quilcmd", "PATH=", "TZ=UTC", "HOME=/root"});
  // An empty value maps no drive: F is left out and E is the only one.
  EXPECT_EQ(set.drives.size(), 1u);
  EXPECT_EQ(set.drives.at('E'), "/srv/bbs");
  EXPECT_EQ(set.member_limit, 200u);
  EXPECT_EQ(set.comspec, "quilcmd");
  EXPECT_EQ(set.search_path, "");  // an empty PATH is the current directory, as for a shell
  EXPECT_TRUE(set.time_zone_set);
  // The seven entries are kept in their order, those with empty values and those that set no field
  // included.
  EXPECT_EQ(set.environment.size(), 7u);
  EXPECT_EQ(set.environment.back(), "HOME=/root");
}

TEST(Settings, FormatsAreExtensionsInCapitalsOnceEach) {
  using List = std::vector<std::string>;
  // Blanks, commas and semicolons separate, and empty parts drop out. In the last case ".Arc"
  // loses its dot and becomes ARC, and the second LZH is dropped because the first already holds
  // its place.
  const std::pair<const char*, List> cases[] = {
      {"QUILLAR_FORMATS=", {}},
      {"QUILLAR_FORMATS= , ;", {}},
      {"QUILLAR_FORMATS=LZH", {"LZH"}},
      {"QUILLAR_FORMATS=lzh, .Arc;RAR  zoo,,LZH", {"LZH", "ARC", "RAR", "ZOO"}},
  };
  EXPECT_TRUE(From({}).formats.empty());
  for (const auto& [entry, formats] : cases) {
    EXPECT_EQ(From({entry}).formats, formats) << entry;
  }
}

TEST(Settings, BadNumbersKeepTheirDefaults) {
  EXPECT_EQ(From({"QUILLAR_DIZ_LIMIT=-5"}).member_limit, 1u << 20);
  // The value must be a number to its end; "12k" is not taken as 12.
  EXPECT_EQ(From({"QUILLAR_DIZ_LIMIT=12k"}).member_limit, 1u << 20);
  // Zero is refused like a negative number, so the timeout stays at 600 seconds.
  EXPECT_EQ(From({"QUILLAR_COMMAND_TIMEOUT=0"}).command_timeout_seconds, 600);
  EXPECT_EQ(From({"QUILLAR_COMMAND_TIMEOUT=-3"}).command_timeout_seconds, 600);
}

TEST(Settings, Colour) {
  struct Case {
    std::vector<const char*> entries;
    bool force;
    bool off;
  };
  // FORCE_COLOR counts unless it is empty or "0"; NO_COLOR counts when it is not empty. With both
  // set both flags are true: the settings report them side by side and do not choose.
  const std::vector<Case> cases = {
      {{}, false, false},
      {{"FORCE_COLOR=1"}, true, false},
      {{"FORCE_COLOR=0"}, false, false},
      {{"FORCE_COLOR="}, false, false},
      {{"NO_COLOR=1"}, false, true},
      {{"NO_COLOR="}, false, false},
      {{"FORCE_COLOR=1", "NO_COLOR=1"}, true, true},
  };
  for (const Case& c : cases) {
    const Settings settings = From(c.entries);
    EXPECT_EQ(settings.force_colour, c.force) << (c.entries.empty() ? "" : c.entries[0]);
    EXPECT_EQ(settings.no_colour, c.off) << (c.entries.empty() ? "" : c.entries[0]);
  }
}

}  // namespace
}  // namespace quillar
