// Placing an extracted work file: the one look at a directory's current view decides what
// the looks for each spelling, the existing file and the directory's mode decide.

#include "platform/archivers/extraction_target.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/dos/dos_fs.h"
#include "platform/dos/held_files.h"
#include "platform/shell/file_streams.h"
#include "support/quillar_run.h"

namespace quillar {
namespace {

namespace fs = std::filesystem;
using testing::Scratch;

// What placing FILE_ID.DIZ gave: the result, the messages, what is held and what is on the
// disk afterwards.
struct Outcome {
  bool written = false;
  std::string messages;
  std::string held;  // the held bytes; "-" when nothing is held
  std::string disk;  // "name=bytes" of every entry, a directory as "name/"

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.written << " [" << o.messages << "] held " << o.held << " disk " << o.disk;
}

class HeldPlacement : public ::testing::Test {
 protected:
  // Places the bytes as FILE_ID.DIZ into the scratch directory, with the one look or
  // without it.
  Outcome Place(const Scratch& dir, bool one_look, const std::string& bytes) {
    StringOutputSink out;
    NullDevice in;
    ExtractTarget target;
    target.directory = dir.path();
    target.path_for = [&](std::string_view name) { return dos_.HostPathFor(dir.path(), name); };
    if (one_look) {
      target.free_path_for = [&](std::string_view name) {
        return dos_.FreeHostPathFor(dir.path(), name);
      };
    }
    target.held_files = &held_;
    target.overwrite.always = true;
    target.overwrite.out = &out;
    target.overwrite.in = &in;
    Outcome outcome;
    outcome.written = MemberPlacer(target, out).Place("FILE_ID.DIZ", bytes);
    outcome.messages = out.text();
    const auto held = held_.Find(dir / "FILE_ID.DIZ");
    outcome.held = held ? held->data : "-";
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      outcome.disk += entry.is_directory() ? name + "/ " : name + "=" + *dir.Read(name) + " ";
    }
    return outcome;
  }

  // Lets a directory's last change settle and builds its view, so the one look can be taken.
  void Settle(const Scratch& dir) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    dos_.HostNamesMatching(dir.path(), "*.*");
  }

  HeldFiles held_;
  DosFileSystem dos_{{}, /*shortcuts=*/true, &held_};
};

TEST_F(HeldPlacement, OneLookAtTheViewGivesWhatTheLooksForEachSpellingGive) {
  struct Case {
    std::string name;
    std::function<void(const Scratch&)> prepare;
    bool one_look_taken;  // the view alone decides (nothing of that name, a writable directory)
  };
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"nothing there", [](const Scratch&) {}, true},
      {"other files only", [](const Scratch& s) { s.Write("FILE.LST", "x"); }, true},
      {"in capitals", [](const Scratch& s) { s.Write("FILE_ID.DIZ", "old"); }, false},
      {"in small letters", [](const Scratch& s) { s.Write("file_id.diz", "old"); }, false},
      {"in mixed case", [](const Scratch& s) { s.Write("File_Id.Diz", "old"); }, false},
      {"a read-only file",
       [](const Scratch& s) {
         s.Write("FILE_ID.DIZ", "old");
         s.MakeReadOnly("FILE_ID.DIZ");
       },
       false},
      {"a directory of that name", [](const Scratch& s) { s.MakeDirectory("FILE_ID.DIZ"); }, false},
      // The owner may still write into it when that is root.
      {"a read-only directory", [](const Scratch& s) { s.MakeReadOnly("."); }, root},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch fast, usual;
    c.prepare(fast);
    c.prepare(usual);
    Settle(fast);
    EXPECT_EQ(dos_.FreeHostPathFor(fast.path(), "file_id.diz").has_value(), c.one_look_taken);
    EXPECT_EQ(Place(fast, true, "new"), Place(usual, false, "new"));
    // Once more, onto what the first placing left.
    Settle(fast);
    EXPECT_EQ(Place(fast, true, "newer"), Place(usual, false, "newer"));
    for (const Scratch* dir : {&fast, &usual}) {
      held_.Remove(*dir / "FILE_ID.DIZ");
      fs::permissions(dir->path(), fs::perms::owner_all, fs::perm_options::add);
    }
  }
}

TEST_F(HeldPlacement, AViewThatIsNotCurrentIsNotTrusted) {
  Scratch dir;
  Settle(dir);
  ASSERT_TRUE(dos_.FreeHostPathFor(dir.path(), "FILE_ID.DIZ"));
  dir.Write("file_id.diz", "arrived after the view");
  EXPECT_FALSE(dos_.FreeHostPathFor(dir.path(), "FILE_ID.DIZ"));
  EXPECT_EQ(dos_.HostPathFor(dir.path(), "FILE_ID.DIZ"), dir / "file_id.diz");
}

}  // namespace
}  // namespace quillar
