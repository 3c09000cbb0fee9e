// The bytes of one answer as its packets arrive, grown in bounded steps.
//
// A vector doubles its capacity, so near a 1 GiB answer it holds the old
// half and the new whole at once, and ends up to twice the size of what
// arrived. Here the capacity doubles only while small, then grows by a fixed
// step, and is never more than one step above what arrived; realloc lets the
// C library move a large block's pages instead of copying them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <span>
#include <utility>

namespace velmorine::tds {

class AnswerBuffer {
 public:
  static constexpr std::size_t step = std::size_t{16} << 20;

  AnswerBuffer() = default;
  AnswerBuffer(AnswerBuffer&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), capacity_(std::exchange(o.capacity_, 0)) {}
  AnswerBuffer& operator=(AnswerBuffer&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    return *this;
  }
  AnswerBuffer(const AnswerBuffer&) = delete;
  AnswerBuffer& operator=(const AnswerBuffer&) = delete;
  ~AnswerBuffer() { std::free(data_); }

  // Room for `n` more bytes at the end; their place, valid until the next
  // call, or null when the memory cannot be had.
  std::uint8_t* extend(std::size_t n) {
    if (size_ + n > capacity_) {
      std::size_t want = capacity_ < step ? std::max<std::size_t>(capacity_ * 2, 64 * 1024) : capacity_ + step;
      if (want < size_ + n) want = size_ + n;
      void* grown = std::realloc(data_, want);
      if (!grown) return nullptr;
      data_ = static_cast<std::uint8_t*>(grown);
      capacity_ = want;
    }
    std::uint8_t* at = data_ + size_;
    size_ += n;
    return at;
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  operator std::span<const std::uint8_t>() const { return bytes(); }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace velmorine::tds
