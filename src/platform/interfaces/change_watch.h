#pragma once

namespace quillar {

/// A cheap answer to "may this file have changed?", for a cache that would otherwise look
/// at the file before every use. Owned by the cache it serves; a run without shortcuts has
/// none.
class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;
  /// True only when nothing touched the file since the previous call; false at the first
  /// call, after any change, and for good once the watch lost track. A change completed
  /// before the call is always reported by it.
  virtual bool Unchanged() = 0;
};

}  // namespace quillar
