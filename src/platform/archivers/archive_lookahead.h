#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/archivers/archiver_tools.h"
#include "platform/archivers/lookahead_budget.h"
#include "platform/archivers/lookahead_limits.h"
#include "platform/dos/directory_names.h"
#include "platform/interfaces/platform.h"

namespace quillar {

class DosFileSystem;

/// What a worker made ahead for one archive.
struct MadeAhead {
  struct ::stat read_from {};  ///< the file's status as it was read
  TestReport report;
  /// The members only a host program can test: `report` is then what the others gave.
  std::vector<std::string> left_to_host;
  std::size_t bytes = 0;  ///< the archive's size (set by the worker)
  /// The budget's bytes for the archive, held until the verdict is taken, unless the kind
  /// took them for the archive it read (set by the worker).
  BudgetBuffer held;
  /// The SHA-256 of the bytes read, when the run's digests are wanted (set by the kind).
  std::optional<Sha256> sha256;
  /// Run when taken: hands the archive read on to the extraction. Gives back what that
  /// replaced, for a worker to free (memory a worker allocated costs the main thread its
  /// allocator's locks to free).
  std::function<std::shared_ptr<void>()> keep;
};

/// One kind of archive tested ahead: the DOS pattern of its names, the largest file it reads
/// whole, and how a worker tests one.
struct LookaheadKind {
  const char* pattern;
  off_t most_size;
  bool reads_into_bytes;  ///< `make` reads the file into the buffer it is given
  /// Reads and tests the archive at a host path, on a worker thread, touching nothing the
  /// main thread uses; `before` is the file's status taken before, and `bytes` a buffer of
  /// its size from `budget` (a claim alone unless `reads_into_bytes`), for the kind to read
  /// the file into and keep, or to leave (what
  /// it holds besides for a while it takes from `budget` too, or does without). Nothing when
  /// the file read is not the one of `before`, or when its verdict is to be made when asked
  /// (a host program decides, or the clock).
  std::optional<MadeAhead> (*make)(const std::filesystem::path& archive,
                                   const struct ::stat& before, const ArchiverTools& tools,
                                   LookaheadBudget& budget, BudgetBuffer& bytes);
};

/// Tests of the archives that come next, made ahead on the other cores: when an archive of a
/// directory is tested, the archives of its kind after it in DOS name order (the order of a
/// listing by name) are read and tested in process by worker threads. A test asked for later
/// takes the verdict made ahead when the file is still the one that was read (device, inode,
/// size, modification and change times), and the archive read with it for the extraction
/// that follows. Anything else, and every archive in another order, is tested when asked, as
/// without this.
///
/// What the workers hold stays within a budget of bytes: a worker claims an archive's size
/// before it reads it, and waits while the bytes are not free; the claim goes with the
/// verdict until it is taken, and with the archive read for as long as the extraction after
/// the test holds it, unless the kind gives the bytes back as it makes the verdict (ZIP does,
/// keeping only the small members a description is read from). An archive larger than the budget,
/// or than its kind reads whole, is tested when asked. A worker that fails leaves the archive to
/// the test when asked. Every archive is read by one worker or by the test when asked, not both,
/// unless the file changed in between (a host program that tests what nothing here reads reads it
/// too).
class ArchiveLookahead {
 public:
  /// No workers, or no budget: nothing is made ahead.
  explicit ArchiveLookahead(LookaheadLimits limits);
  ~ArchiveLookahead();
  ArchiveLookahead(const ArchiveLookahead&) = delete;
  ArchiveLookahead& operator=(const ArchiveLookahead&) = delete;

  /// Called on the main thread before `archive` is tested: starts the tests of the archives
  /// of `kind` after it, a batch at a time.
  void Ahead(const DosFileSystem& fs, const std::filesystem::path& archive,
             const LookaheadKind& kind, const ArchiverTools& tools);
  /// On the main thread: the verdict made ahead for the file of `kind` whose status is
  /// `status`; nothing when none was made for exactly that file. `left_to_host` gets the
  /// members the verdict leaves to a host program (without it, such a verdict is none).
  std::optional<TestReport> Take(const std::filesystem::path& archive, const LookaheadKind& kind,
                                 const struct ::stat& status,
                                 std::vector<std::string>* left_to_host = nullptr);
  /// On the main thread: the SHA-256 a worker made of the archive at a host path, read as
  /// the file of `identity` is now, whether its verdict was taken or not (a duplicate's is
  /// never asked for); nothing when none is ready. Never waits.
  std::optional<Sha256> DigestMadeFor(const std::filesystem::path& archive,
                                      const FileIdentity& identity);
  /// How many verdicts made ahead were taken; for tests.
  std::size_t taken() const { return taken_; }

 private:
  // One kind's archives of a directory, by DOS name, and what was made for them. Workers
  // claim positions below `limit` and fill their slots; the main thread raises the limit a
  // batch at a time and takes or abandons the slots as the run passes them.
  struct Slot {
    std::atomic<int> state{0};
    std::unique_ptr<MadeAhead> made;  // written by the worker that claimed the slot
  };
  struct Round {
    Round(const LookaheadKind& kind, std::filesystem::path directory, dos_view::NameSelection names,
          const ArchiverTools& tools);
    ~Round();
    const LookaheadKind& kind;
    const std::filesystem::path directory;
    // The host names, in DOS name order, as positions in the directory's view.
    const dos_view::NameSelection names;
    const ArchiverTools tools;
    std::unique_ptr<Slot[]> slots;
    std::vector<std::uint32_t> by_name;  // positions in the order of their names, to look up
    std::size_t passed = 0;              // main thread only
    std::atomic<std::size_t> next{0};    // the next position a worker claims
    std::atomic<std::size_t> limit{0};   // positions below it are to be made
    std::atomic<bool> dropped{false};    // the run went on to another directory
    bool Claim(std::size_t& index);
    /// The position of the archive at a host path of the directory; main thread only.
    std::optional<std::size_t> Find(const std::filesystem::path& archive) const;
    std::filesystem::path PathOf(std::size_t index) const { return directory / names[index]; }
  };

  bool Wanted() const { return limits_.workers > 0 && limits_.budget_bytes > 0; }
  void Work();
  // On the main thread: what it is done with, freed by a worker at its next wake.
  void Done(std::shared_ptr<MadeAhead> made);
  // On a worker: frees what the main thread handed over.
  void FreeWhatIsDone();
  // Makes the slot `index` of `round`, claimed by this worker.
  void Make(Round& round, std::size_t index);
  void Start();
  std::shared_ptr<Round> RoundFor(const DosFileSystem* fs, const std::filesystem::path& directory,
                                  const LookaheadKind& kind, const ArchiverTools* tools);

  const LookaheadLimits limits_;
  std::shared_ptr<LookaheadBudget> budget_;
  std::filesystem::path directory_;  // main thread only
  std::size_t taken_ = 0;            // main thread only
  // What the main thread is done with, freed by a worker: gathered here, handed over with
  // the next batch, freed at the next wake.
  std::vector<std::shared_ptr<void>> done_;     // main thread only
  std::size_t done_bytes_ = 0;                  // main thread only
  std::vector<std::shared_ptr<void>> to_free_;  // under `mutex_`

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Round>> rounds_;  // of `directory_`, one per kind
  bool stopping_ = false;
  bool started_ = false;  // main thread only
  std::thread spawner_;   // starts the workers, then waits for them to end
};

}  // namespace quillar
