#pragma once

#include <cstring>
#include <memory>
#include <string_view>

namespace quillar {

/// The bytes of an export on their way out. Unlike a string it never fills the room it
/// makes: a decoder writes straight into it.
class OutBuffer {
 public:
  explicit OutBuffer(std::size_t capacity) : data_(new char[capacity]), capacity_(capacity) {}

  OutBuffer& operator+=(std::string_view text) {
    if (text.empty()) return *this;  // an empty view may hold no pointer at all
    std::memcpy(Room(text.size()), text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  OutBuffer& operator+=(char c) {
    *Room(1) = c;
    ++size_;
    return *this;
  }
  /// Where `bytes` more bytes may be written; `Commit` then says where they ended.
  char* Room(std::size_t bytes) {
    if (size_ + bytes > capacity_) Grow(size_ + bytes);
    return data_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

 private:
  void Grow(std::size_t needed) {
    std::size_t capacity = capacity_ * 2;
    if (capacity < needed) capacity = needed;
    std::unique_ptr<char[]> data(new char[capacity]);
    std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_;
};

}  // namespace quillar
