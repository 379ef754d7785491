#include "platform/archivers/lookahead_budget.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

namespace quillar {
namespace {

// The most buffers kept for reuse.
constexpr std::size_t kMostKept = 32;

}  // namespace

BudgetBuffer::~BudgetBuffer() {
  if (budget_ != nullptr) budget_->GiveBack(std::move(bytes_), capacity_);
}

BudgetBuffer::BudgetBuffer(BudgetBuffer&& other) noexcept
    : budget_(std::move(other.budget_)),
      bytes_(std::move(other.bytes_)),
      capacity_(std::exchange(other.capacity_, 0)) {}

BudgetBuffer& BudgetBuffer::operator=(BudgetBuffer&& other) noexcept {
  if (this != &other) {
    if (budget_ != nullptr) budget_->GiveBack(std::move(bytes_), capacity_);
    budget_ = std::move(other.budget_);
    bytes_ = std::move(other.bytes_);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

LookaheadBudget::~LookaheadBudget() = default;

std::size_t LookaheadBudget::in_use() const {
  std::lock_guard lock(kept_mutex_);
  std::size_t kept = 0;
  for (const Kept& buffer : kept_) kept += buffer.capacity;
  return held_.load() - kept;
}

bool LookaheadBudget::ClaimNow(std::size_t bytes) {
  std::size_t held = held_.load();
  do {
    if (bytes > total_ || held > total_ - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  return true;
}

bool LookaheadBudget::TryClaim(std::size_t bytes) {
  if (ClaimNow(bytes)) return true;
  // The buffers kept for reuse go first, the largest first.
  std::lock_guard lock(kept_mutex_);
  while (!kept_.empty()) {
    auto largest = std::max_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) {
      return a.capacity < b.capacity;
    });
    const std::size_t capacity = largest->capacity;
    kept_.erase(largest);
    held_ -= capacity;
    if (ClaimNow(bytes)) return true;
  }
  return false;
}

BudgetBuffer LookaheadBudget::KeptFor(std::size_t bytes) {
  BudgetBuffer buffer;
  // The smallest kept one that fits without wasting more than it holds.
  std::lock_guard lock(kept_mutex_);
  auto best = kept_.end();
  for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
    if (kept->capacity >= bytes && kept->capacity / 2 <= bytes &&
        (best == kept_.end() || kept->capacity < best->capacity)) {
      best = kept;
    }
  }
  if (best != kept_.end()) {
    buffer.bytes_ = std::move(best->bytes);
    buffer.capacity_ = best->capacity;
    buffer.budget_ = shared_from_this();
    kept_.erase(best);
  }
  return buffer;
}

BudgetBuffer LookaheadBudget::TakeBuffer(std::size_t bytes) {
  if (BudgetBuffer kept = KeptFor(bytes)) return kept;
  const std::size_t capacity = std::max<std::size_t>(bytes, 1);
  if (!TryClaim(capacity)) return {};
  return BufferForClaim(capacity);
}

BudgetBuffer LookaheadBudget::BufferForClaim(std::size_t bytes) {
  const std::size_t capacity = std::max<std::size_t>(bytes, 1);
  if (BudgetBuffer kept = KeptFor(capacity)) {
    Release(bytes);  // the kept one's bytes are claimed already
    return kept;
  }
  if (capacity > bytes && !TryClaim(capacity - bytes)) {
    Release(bytes);
    return {};
  }
  BudgetBuffer buffer;
  try {
    buffer.bytes_.reset(new char[capacity]);
    buffer.budget_ = shared_from_this();
  } catch (const std::bad_alloc&) {
    buffer.bytes_.reset();
    Release(capacity);
    return {};
  }
  buffer.capacity_ = capacity;
  return buffer;
}

void LookaheadBudget::GiveBack(std::unique_ptr<char[]> bytes, std::size_t capacity) {
  if (bytes != nullptr) {
    std::lock_guard lock(kept_mutex_);
    // A few are kept, enough for what the workers take at once: more would hold memory
    // for nothing, and make every look for one longer.
    if (kept_.size() < kMostKept) {
      try {
        kept_.reserve(kMostKept);
        kept_.push_back({std::move(bytes), capacity});
        return;
      } catch (const std::bad_alloc&) {
        // Not kept: freed below.
      }
    }
  }
  // Freed outside the lock: a waiter for bytes holds its own lock while it frees kept
  // buffers.
  bytes.reset();
  Release(capacity);
}

BudgetBuffer LookaheadBudget::HoldClaim(std::size_t bytes) {
  BudgetBuffer claim;
  claim.budget_ = shared_from_this();
  claim.capacity_ = bytes;
  return claim;
}

bool LookaheadBudget::Claim(std::size_t bytes, const std::function<bool()>& give_up) {
  for (;;) {
    if (TryClaim(bytes)) return true;
    if (give_up()) return false;
    std::unique_lock lock(mutex_);
    ++waiting_;
    const bool claimed = TryClaim(bytes);
    if (!claimed) freed_.wait_for(lock, std::chrono::milliseconds(2));
    --waiting_;
    if (claimed) return true;
  }
}

void LookaheadBudget::Release(std::size_t bytes) {
  held_ -= bytes;
  // A waiter counts itself under the lock before it looks at what is free: one that looked
  // before this release is waiting by the time the lock is had here.
  if (waiting_.load() > 0) {
    std::lock_guard lock(mutex_);
    freed_.notify_all();
  }
}

}  // namespace quillar
