// The growing output of a reply written in one pass: a list of large chunks,
// then one vector of exactly the written size.
//
// The chunks are anonymous mappings of their own rather than heap blocks, so
// that each one really goes back to the system when it is freed (a freed heap
// block may stay resident), and so that the unwritten tail of the last chunk
// costs no memory. Turning them into the final vector copies one chunk at a
// time and unmaps it at once, so the reply is held about once, plus a chunk.
// A reply channel that can send pieces takes the chunks as they are instead
// (`PackedPieces`), which spares that copy into fresh memory.
#pragma once

#include <ipc/invoke.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace velmorine::ipc {

class PackedChunks {
 public:
  PackedChunks() = default;
  PackedChunks(PackedChunks&& other) noexcept;
  PackedChunks& operator=(PackedChunks&& other) noexcept;
  PackedChunks(const PackedChunks&) = delete;
  PackedChunks& operator=(const PackedChunks&) = delete;
  ~PackedChunks() { clear(); }

  // Room for `n` contiguous bytes; `commit(n)` then counts what was written
  // there. Throws std::bad_alloc when no memory can be mapped, as a vector
  // growing would.
  std::uint8_t* reserve(std::size_t n);
  void commit(std::size_t n);

  std::size_t size() const { return size_; }

  // Puts everything written in `front` before what is written here; the
  // chunk written into next is still this one's last.
  void prepend(PackedChunks front);

  // Everything written, in order, in a vector of exactly size() bytes; the
  // chunks are gone afterwards.
  std::vector<std::uint8_t> take();
  // What was written, chunk by chunk in order.
  std::vector<std::span<const std::uint8_t>> pieces() const;

  // Frees every chunk.
  void clear();

 private:
  struct Chunk {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  void add_chunk(std::size_t at_least);

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

// The chunks of a finished reply, handed to a reply channel as they are.
class PackedPieces final : public BytePieces {
 public:
  explicit PackedPieces(PackedChunks chunks) : chunks_(std::move(chunks)) {}
  std::size_t size() const override { return chunks_.size(); }
  std::vector<std::span<const std::uint8_t>> pieces() const override { return chunks_.pieces(); }
  std::vector<std::uint8_t> take() override { return chunks_.take(); }

 private:
  PackedChunks chunks_;
};

}  // namespace velmorine::ipc
