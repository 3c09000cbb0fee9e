#include <ipc/packed_chunks.hpp>

#include <runtime/fill_pages.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace velmorine::ipc {
namespace {

// Chunks start at a size that a small reply barely notices (only its written
// pages become resident) and double up to one whose copy-and-free step adds
// little to the peak of a large reply.
constexpr std::size_t kFirstChunk = 256 * 1024;
constexpr std::size_t kLargestChunk = runtime::kFillBlock;

std::size_t page_rounded(std::size_t n) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (n + page - 1) / page * page;
}

}  // namespace

PackedChunks::PackedChunks(PackedChunks&& other) noexcept
    : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
  other.chunks_.clear();
}

PackedChunks& PackedChunks::operator=(PackedChunks&& other) noexcept {
  if (this != &other) {
    clear();
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PackedChunks::clear() {
  for (auto& c : chunks_)
    if (c.data) runtime::unmap_filled(c.data, c.capacity);
  chunks_.clear();
  size_ = 0;
}

void PackedChunks::add_chunk(std::size_t at_least) {
  const std::size_t grown = chunks_.empty() ? kFirstChunk : std::min(chunks_.back().capacity * 2, kLargestChunk);
  const std::size_t capacity = page_rounded(std::max(grown, at_least));
  // Room first, so that the push_back below cannot fail and leak the mapping.
  if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.empty() ? 16 : chunks_.size() * 2);
  // From the second chunk on the reply is a large one and fills its chunks
  // whole; the first stays lazy, so a small reply touches only what it writes.
  // A full-size chunk may be a block that the rows it is packed from gave
  // back, its pages already there.
  void* p = runtime::map_for_filling(capacity, !chunks_.empty());
  chunks_.push_back(Chunk{static_cast<std::uint8_t*>(p), capacity, 0});
}

std::uint8_t* PackedChunks::reserve(std::size_t n) {
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < n) add_chunk(n);
  return chunks_.back().data + chunks_.back().used;
}

void PackedChunks::commit(std::size_t n) {
  chunks_.back().used += n;
  size_ += n;
}

void PackedChunks::prepend(PackedChunks front) {
  if (front.chunks_.empty()) return;
  front.chunks_.insert(front.chunks_.end(), chunks_.begin(), chunks_.end());
  chunks_ = std::move(front.chunks_);
  front.chunks_.clear();
  size_ += std::exchange(front.size_, 0);
}

std::vector<std::uint8_t> PackedChunks::take() {
  std::vector<std::uint8_t> out;
  // Reserved, not sized: the pages of a large vector become resident only as
  // each chunk is copied in, while the chunks before it are already gone.
  // Blocks kept for later results would sit beside the whole reply now.
  runtime::release_kept_blocks();
  out.reserve(size_);
  for (auto& c : chunks_) {
    out.insert(out.end(), c.data, c.data + c.used);
    munmap(c.data, c.capacity);
    c.data = nullptr;
  }
  chunks_.clear();
  size_ = 0;
  return out;
}

std::vector<std::span<const std::uint8_t>> PackedChunks::pieces() const {
  std::vector<std::span<const std::uint8_t>> out;
  out.reserve(chunks_.size());
  for (const auto& c : chunks_)
    if (c.used > 0) out.emplace_back(c.data, c.used);
  return out;
}

}  // namespace velmorine::ipc
