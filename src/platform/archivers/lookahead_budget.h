#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quillar {

/// What the look-ahead may use: its worker threads and the bytes its work may hold at once
/// (archives read and waiting for their verdict to be taken, members inflated while they are
/// tested).
struct LookaheadLimits {
  unsigned workers = 0;
  std::size_t budget_bytes = 0;
};

/// The limits on `cores` cores for a process that may hold `open_files` descriptors and
/// `address_space` bytes (0: no limit): one worker fewer than the cores and 32 MiB, fewer
/// workers and bytes under low limits, none at all under the lowest (every archive is then
/// tested when asked).
LookaheadLimits LookaheadLimitsFor(unsigned cores, std::uint64_t open_files,
                                   std::uint64_t address_space);

/// The limits of this process: its cores, and its descriptor, address space and data limits.
LookaheadLimits LookaheadLimitsOfThisProcess();

/// Bytes claimed before they are used and given back when they are freed, never more than
/// the total at once. Safe on any thread.
class LookaheadBudget {
 public:
  explicit LookaheadBudget(std::size_t total) : total_(total) {}
  LookaheadBudget(const LookaheadBudget&) = delete;
  LookaheadBudget& operator=(const LookaheadBudget&) = delete;

  std::size_t total() const { return total_; }
  /// The bytes claimed now.
  std::size_t held() const { return held_.load(); }
  /// Claims `bytes` when they are free now.
  bool TryClaim(std::size_t bytes);
  /// Waits until `bytes` are free and claims them; false, with nothing claimed, once
  /// `give_up` says so (asked whenever bytes are given back, and every few milliseconds).
  bool Claim(std::size_t bytes, const std::function<bool()>& give_up);
  void Release(std::size_t bytes);

 private:
  const std::size_t total_;
  std::atomic<std::size_t> held_{0};
  std::atomic<int> waiting_{0};
  std::mutex mutex_;
  std::condition_variable freed_;
};

/// Bytes of a budget claimed for a scope, given back when it ends; nothing claimed without
/// a budget or when the bytes are not free now.
class BudgetClaim {
 public:
  BudgetClaim(LookaheadBudget* budget, std::size_t bytes)
      : budget_(budget != nullptr && budget->TryClaim(bytes) ? budget : nullptr), bytes_(bytes) {}
  ~BudgetClaim() {
    if (budget_ != nullptr) budget_->Release(bytes_);
  }
  BudgetClaim(const BudgetClaim&) = delete;
  BudgetClaim& operator=(const BudgetClaim&) = delete;
  explicit operator bool() const { return budget_ != nullptr; }

 private:
  LookaheadBudget* budget_;
  std::size_t bytes_;
};

}  // namespace quillar
