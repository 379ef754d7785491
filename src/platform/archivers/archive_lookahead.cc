#include "platform/archivers/archive_lookahead.h"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

#include "platform/archivers/file_stamp.h"
#include "platform/archivers/kept_digests.h"
#include "platform/dos/dos_fs.h"
#include "platform/process/signals_blocked.h"

namespace quillar {
namespace {

// How many archives are tested ahead of the one asked for.
constexpr std::size_t kAhead = 96;
// The most bytes of archives the main thread is done with that wait to be freed by a worker.
constexpr std::size_t kMostDoneBytes = std::size_t{4} << 20;
// Buffers from this size on come from the system and go back to it when freed.
constexpr int kLargeBuffer = 256 * 1024;

// A slot's states. Only a worker moves a slot from kPending to kMaking, and from there to
// kReady or kNothing; only the main thread takes or abandons it.
constexpr int kPending = 0;
constexpr int kReady = 1;
constexpr int kTaken = 2;    // taken or abandoned: a worker finishing late drops what it made
constexpr int kMaking = 3;   // a worker is at it: a take waits for it
constexpr int kNothing = 4;  // nothing was made: the archive is tested when asked

}  // namespace

ArchiveLookahead::Round::Round(const LookaheadKind& kind_of, std::filesystem::path directory_of,
                               dos_view::NameSelection names_of, const ArchiverTools& tools_of)
    : kind(kind_of),
      directory(std::move(directory_of)),
      names(std::move(names_of)),
      tools(tools_of),
      slots(std::make_unique<Slot[]>(names.size())),
      by_name(names.size()) {
  for (std::size_t i = 0; i < names.size(); ++i) by_name[i] = static_cast<std::uint32_t>(i);
  std::sort(by_name.begin(), by_name.end(),
            [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
}

std::optional<std::size_t> ArchiveLookahead::Round::Find(
    const std::filesystem::path& archive) const {
  std::string_view name = archive.native();
  name.remove_prefix(name.rfind('/') + 1);
  // The run asks in order, mostly: the archive after the one passed first.
  if (passed < names.size() && names[passed] == name) return passed;
  const auto found = std::lower_bound(
      by_name.begin(), by_name.end(), name,
      [&](std::uint32_t at, std::string_view wanted) { return names[at] < wanted; });
  if (found == by_name.end() || names[*found] != name) return std::nullopt;
  return *found;
}

ArchiveLookahead::Round::~Round() = default;

bool ArchiveLookahead::Round::Claim(std::size_t& index) {
  std::size_t at = next.load();
  while (at < limit.load()) {
    if (next.compare_exchange_weak(at, at + 1)) {
      index = at;
      return true;
    }
  }
  return false;
}

ArchiveLookahead::ArchiveLookahead(LookaheadLimits limits)
    : limits_(limits), budget_(std::make_shared<LookaheadBudget>(limits.budget_bytes)) {}

ArchiveLookahead::~ArchiveLookahead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (spawner_.joinable()) spawner_.join();
}

void ArchiveLookahead::Start() {
  const unsigned count = limits_.workers;
  if (count == 0) return;
  // Large buffers straight from the system and back: the allocator would otherwise serve
  // them from each thread's arena, which keeps what was freed there, and the process would
  // hold most archives any thread ever read outside the budget's buffers.
  mallopt(M_MMAP_THRESHOLD, kLargeBuffer);
  // The workers take no stop signal: the main thread alone decides what a signal ends. The
  // threads they start inherit that.
  const SignalsBlocked blocked;
  try {
    // A thread of its own starts the workers, so that the main thread goes on after
    // starting one.
    spawner_ = std::thread([this, count] {
      std::vector<std::thread> workers;
      for (unsigned i = 0; i < count; ++i) {
        try {
          workers.emplace_back([this] { Work(); });
        } catch (const std::exception&) {
          break;  // fewer workers, as many as the system gives (threads, memory)
        }
      }
      for (std::thread& worker : workers) worker.join();
    });
    started_ = true;
  } catch (const std::exception&) {
    // No thread to be had: every archive is tested when asked.
  }
}

std::shared_ptr<ArchiveLookahead::Round> ArchiveLookahead::RoundFor(
    const DosFileSystem* fs, const std::filesystem::path& directory, const LookaheadKind& kind,
    const ArchiverTools* tools) {
  if (directory != directory_) {
    if (fs == nullptr) return nullptr;
    directory_ = directory;
    // The rounds of the directory before go; a worker still busy with one drops its work.
    std::lock_guard lock(mutex_);
    for (const std::shared_ptr<Round>& round : rounds_) round->dropped = true;
    rounds_.clear();
  }
  for (const std::shared_ptr<Round>& round : rounds_) {
    if (&round->kind == &kind) return round;
  }
  if (fs == nullptr) return nullptr;
  // Names only: a worker finds out what each one is.
  auto round = std::make_shared<Round>(kind, directory,
                                       fs->HostNamesMatching(directory, kind.pattern), *tools);
  std::lock_guard lock(mutex_);
  rounds_.push_back(round);
  return round;
}

void ArchiveLookahead::Ahead(const DosFileSystem& fs, const std::filesystem::path& archive,
                             const LookaheadKind& kind, const ArchiverTools& tools) {
  if (!Wanted()) return;
  const std::shared_ptr<Round> round = RoundFor(&fs, archive.parent_path(), kind, &tools);
  const std::optional<std::size_t> found = round->Find(archive);
  if (!found) return;
  const std::size_t at = *found;
  if (!started_) {
    Start();
    if (!started_) return;
  }
  // What was made for the archives before this one is no longer wanted.
  for (; round->passed < at; ++round->passed) {
    Slot& slot = round->slots[round->passed];
    if (slot.state.exchange(kTaken, std::memory_order_acq_rel) == kReady) {
      Done(std::shared_ptr<MadeAhead>(std::move(slot.made)));
    }
  }
  std::size_t next = round->next.load();
  while (next < at + 1 && !round->next.compare_exchange_weak(next, at + 1)) {
  }
  // The workers are woken for a batch at a time, not for every archive.
  const std::size_t limit = round->limit.load();
  const std::size_t end = std::min(round->names.size(), at + 1 + kAhead);
  if (limit < end && (limit <= at + 1 || limit - (at + 1) <= kAhead / 2)) {
    {
      std::lock_guard lock(mutex_);
      round->limit.store(end);
      to_free_.insert(to_free_.end(), std::make_move_iterator(done_.begin()),
                      std::make_move_iterator(done_.end()));
    }
    done_.clear();
    done_bytes_ = 0;
    wake_.notify_all();
  }
}

std::optional<TestReport> ArchiveLookahead::Take(const std::filesystem::path& archive,
                                                 const LookaheadKind& kind,
                                                 const struct stat& status,
                                                 std::vector<std::string>* left_to_host) {
  if (!started_) return std::nullopt;
  const std::shared_ptr<Round> round = RoundFor(nullptr, archive.parent_path(), kind, nullptr);
  if (!round) return std::nullopt;
  const std::optional<std::size_t> found = round->Find(archive);
  if (!found) return std::nullopt;
  Slot& slot = round->slots[*found];
  // A worker at it is waited for: it started before the main thread could, and its work
  // would be lost.
  while (slot.state.load(std::memory_order_acquire) == kMaking) {
    slot.state.wait(kMaking, std::memory_order_acquire);
  }
  // Not made: tested when asked, and a worker that claims it later drops its work.
  if (slot.state.exchange(kTaken, std::memory_order_acq_rel) != kReady) return std::nullopt;
  std::shared_ptr<MadeAhead> made = std::move(slot.made);
  std::optional<TestReport> report;
  if (SameFileStamp(status, made->read_from) &&
      (made->left_to_host.empty() || left_to_host != nullptr)) {
    if (left_to_host != nullptr) *left_to_host = std::move(made->left_to_host);
    if (made->keep) done_.push_back(made->keep());
    // The record of the archive, a few steps on, takes its digest from here.
    if (made->sha256 && round->tools.digests != nullptr) {
      round->tools.digests->Remember(made->read_from, *made->sha256);
    }
    ++taken_;
    report = std::move(made->report);
  }
  Done(std::move(made));
  return report;
}

std::optional<Sha256> ArchiveLookahead::DigestMadeFor(const std::filesystem::path& archive,
                                                      const FileIdentity& identity) {
  if (!started_ || archive.parent_path() != directory_) return std::nullopt;
  for (const std::shared_ptr<Round>& round : rounds_) {
    const std::optional<std::size_t> found = round->Find(archive);
    if (!found) continue;
    // Only the main thread moves a slot on from kReady: what the worker made stays put.
    const Slot& slot = round->slots[*found];
    if (slot.state.load(std::memory_order_acquire) != kReady || !slot.made->sha256) continue;
    if (FileIdentityOf(slot.made->read_from) == identity) return slot.made->sha256;
  }
  return std::nullopt;
}

void ArchiveLookahead::Done(std::shared_ptr<MadeAhead> made) {
  done_bytes_ += made->bytes;
  done_.push_back(std::move(made));
  // Large archives are not left waiting for the next batch: what the main thread frees of
  // them goes straight back to the system, without the allocator's locks.
  if (done_bytes_ > kMostDoneBytes) {
    done_.clear();
    done_bytes_ = 0;
  }
}

void ArchiveLookahead::FreeWhatIsDone() {
  std::vector<std::shared_ptr<void>> to_free;
  {
    std::lock_guard lock(mutex_);
    to_free.swap(to_free_);
  }
}

void ArchiveLookahead::Work() {
  for (;;) {
    std::shared_ptr<Round> round;
    std::size_t index = 0;
    std::vector<std::shared_ptr<void>> to_free;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] {
        if (stopping_) return true;
        if (!to_free_.empty()) return true;
        for (const std::shared_ptr<Round>& candidate : rounds_) {
          if (candidate->Claim(index)) {
            round = candidate;
            return true;
          }
        }
        return false;
      });
      if (stopping_) return;
      to_free.swap(to_free_);
    }
    to_free.clear();
    if (!round) continue;
    // Claimed without the lock from here on, until the round has nothing left below its
    // limit. What the main thread is done with is freed between two archives: a worker that
    // always finds more to make would otherwise never free it, and the process would hold
    // every archive of the run.
    do {
      Make(*round, index);
      FreeWhatIsDone();
    } while (round->Claim(index));
  }
}

void ArchiveLookahead::Make(Round& round, std::size_t index) {
  Slot& slot = round.slots[index];
  auto passed = [&] {
    return slot.state.load(std::memory_order_acquire) != kPending || round.dropped.load();
  };
  // What is not to be read ahead is left to the test when asked, unread: a file that is no
  // regular file, larger than its kind reads whole or than the budget, or changed just now.
  const ReadStart started = ReadStartsNow();
  struct stat before {};
  std::filesystem::path path;
  try {
    path = round.PathOf(index);
  } catch (const std::bad_alloc&) {
    // Left to the test when asked, as below.
  }
  const bool wanted = !path.empty() && ::stat(path.c_str(), &before) == 0 &&
                      S_ISREG(before.st_mode) && before.st_size > 0 &&
                      before.st_size <= round.kind.most_size &&
                      static_cast<std::uint64_t>(before.st_size) <= budget_->total() &&
                      StampSettled(before, started);
  const std::size_t bytes = wanted ? static_cast<std::size_t>(before.st_size) : 0;
  // The bytes are claimed before the reading, so that nothing made is dropped for memory;
  // the test when asked takes over a slot whose worker is still waiting for them. While it
  // waits, the worker frees what the main thread is done with.
  auto give_up = [&] {
    FreeWhatIsDone();
    return passed();
  };
  BudgetBuffer buffer;
  if (wanted && budget_->Claim(bytes, give_up)) {
    buffer =
        round.kind.reads_into_bytes ? budget_->BufferForClaim(bytes) : budget_->HoldClaim(bytes);
  }
  if (!buffer) {
    int pending = kPending;
    if (slot.state.compare_exchange_strong(pending, kNothing, std::memory_order_acq_rel)) {
      slot.state.notify_all();
    }
    return;
  }
  int pending = kPending;
  if (!slot.state.compare_exchange_strong(pending, kMaking, std::memory_order_acq_rel)) {
    return;  // passed or taken already
  }
  std::optional<MadeAhead> made;
  try {
    made = round.kind.make(path, before, round.tools, *budget_, buffer);
    if (made) {
      made->bytes = bytes;
      made->held = std::move(buffer);
      slot.made = std::make_unique<MadeAhead>(std::move(*made));
    }
  } catch (...) {
    // Whatever failed here (memory, descriptors, threads) is no verdict: the test when asked
    // reads the archive itself.
    made.reset();
    slot.made.reset();
  }
  int making = kMaking;
  if (!slot.state.compare_exchange_strong(making, made ? kReady : kNothing,
                                          std::memory_order_acq_rel)) {
    slot.made.reset();  // passed while it was being made
  }
  slot.state.notify_all();
}

}  // namespace quillar
