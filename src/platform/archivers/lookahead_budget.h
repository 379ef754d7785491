#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillar {

class LookaheadBudget;

/// A buffer of bytes claimed from a budget, or a claim alone, given back to it when it goes;
/// empty when the budget had no room. Its bytes are not zeroed.
class BudgetBuffer {
 public:
  BudgetBuffer() = default;
  ~BudgetBuffer();
  BudgetBuffer(BudgetBuffer&& other) noexcept;
  BudgetBuffer& operator=(BudgetBuffer&& other) noexcept;

  char* data() { return bytes_.get(); }  ///< null for a claim alone
  const char* data() const { return bytes_.get(); }
  std::size_t capacity() const { return capacity_; }
  /// Null for a claim alone.
  explicit operator bool() const { return budget_ != nullptr; }

 private:
  friend class LookaheadBudget;
  std::shared_ptr<LookaheadBudget> budget_;
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

/// Bytes claimed before they are used and given back when they are freed, never more than
/// the total at once. Safe on any thread. Held by a shared pointer: the buffers taken from it
/// may outlive its other owners.
class LookaheadBudget : public std::enable_shared_from_this<LookaheadBudget> {
 public:
  explicit LookaheadBudget(std::size_t total) : total_(total) {}
  ~LookaheadBudget();
  LookaheadBudget(const LookaheadBudget&) = delete;
  LookaheadBudget& operator=(const LookaheadBudget&) = delete;

  std::size_t total() const { return total_; }
  /// The bytes claimed now, with the buffers kept for reuse.
  std::size_t held() const { return held_.load(); }
  /// The bytes claimed now less the buffers kept for reuse: what is in use.
  std::size_t in_use() const;
  /// Claims `bytes` when they are free now, letting buffers kept for reuse go if need be.
  bool TryClaim(std::size_t bytes);
  /// A buffer of at least `bytes`, claimed from the budget for as long as it lives: one given
  /// back before when one fits (its pages are already the process's: no page faults, no
  /// zeroing), else a new one. Buffers given back stay claimed until their bytes are wanted.
  BudgetBuffer TakeBuffer(std::size_t bytes);
  /// A buffer of at least `bytes` for bytes claimed already: the claim goes with it.
  /// Empty, with the claim given back, when no memory is to be had.
  BudgetBuffer BufferForClaim(std::size_t bytes);
  /// Bytes claimed already, held without memory until the claim goes.
  BudgetBuffer HoldClaim(std::size_t bytes);
  /// Waits until `bytes` are free and claims them; false, with nothing claimed, once
  /// `give_up` says so (asked whenever bytes are given back, and every few milliseconds,
  /// without a lock of the budget's held: it may free what it likes).
  bool Claim(std::size_t bytes, const std::function<bool()>& give_up);
  void Release(std::size_t bytes);

 private:
  friend class BudgetBuffer;
  bool ClaimNow(std::size_t bytes);
  // A kept buffer for `bytes`, taken out of the kept ones; empty when none fits.
  BudgetBuffer KeptFor(std::size_t bytes);
  void GiveBack(std::unique_ptr<char[]> bytes, std::size_t capacity);

  const std::size_t total_;
  struct Kept {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
  };
  mutable std::mutex kept_mutex_;
  std::vector<Kept> kept_;  // claimed, free for the next TakeBuffer
  std::atomic<std::size_t> held_{0};
  std::atomic<int> waiting_{0};
  std::mutex mutex_;
  std::condition_variable freed_;
};
}  // namespace quillar
