#include <pgsq/raw_rows.hpp>

#include <runtime/fill_pages.hpp>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace velmorine::pgsq {
namespace {

// Blocks start small, so a one-row answer costs little, and double up to a
// size at which the allocation's cost no longer shows per row and that holds
// huge pages.
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = runtime::kFillBlock;
// From this size on a block is mapped rather than taken from the heap.
constexpr std::size_t kMappedBlock = 128 * 1024;
constexpr std::size_t kPage = 4096;  // mappings are rounded to it; a larger real page only rounds again

// The size of a checked body: its count, then each value's length and bytes.
std::size_t body_size(const std::uint8_t* body) {
  RawRow row(body);
  const std::uint8_t* at = body + 2;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::int32_t length = RawRow::read_length(at);
    at += 4 + (length < 0 ? 0 : static_cast<std::size_t>(length));
  }
  return static_cast<std::size_t>(at - body);
}

}  // namespace

Result<void, PgsqError> check_data_row_body(std::span<const std::uint8_t> body) {
  auto malformed = [] { return fail(PgsqError::pgwire("malformed DataRow message")); };
  if (body.size() < 2) return malformed();
  const auto count = static_cast<std::int16_t>((body[0] << 8) | body[1]);
  std::size_t left = body.size() - 2;
  if (count < 0 || static_cast<std::size_t>(count) * 4 > left) return malformed();
  const std::uint8_t* at = body.data() + 2;
  for (int i = 0; i < count; ++i) {
    if (left < 4) return malformed();
    const std::int32_t length = RawRow::read_length(at);
    at += 4;
    left -= 4;
    // -1 is the protocol's NULL; any other negative length is a server out
    // of step, not a value.
    if (length == -1) continue;
    if (length < 0) return fail(PgsqError::pgwire("DataRow value length " + std::to_string(length) + " is invalid"));
    if (static_cast<std::size_t>(length) > left) {
      return fail(PgsqError::pgwire("DataRow value runs past the end of the message"));
    }
    at += length;
    left -= static_cast<std::size_t>(length);
  }
  if (left != 0) return malformed();
  return {};
}

void detail::RawBlockFree::operator()(std::uint8_t* bytes) const {
  if (mapped != 0) {
    runtime::unmap_filled(bytes, mapped);
  } else {
    delete[] bytes;
  }
}

RawRow::Cell RawRow::cell(std::size_t i) const {
  auto it = begin();
  for (std::size_t k = 0; k < i; ++k) ++it;
  return *it;
}

RawRows::RawRows(const RawRows& other) { *this = other; }

RawRows& RawRows::operator=(const RawRows& other) {
  if (this == &other) return *this;
  RawRows copy;
  for (const std::uint8_t* body : other.rows_) {
    const std::size_t n = body_size(body);
    std::memcpy(copy.reserve(n), body, n);
    copy.rows_.push_back(copy.blocks_.back().bytes.get() + copy.blocks_.back().used);
    copy.blocks_.back().used += n;
    copy.blocks_.back().end_row = copy.rows_.size();
  }
  *this = std::move(copy);
  return *this;
}

std::uint8_t* RawRows::reserve(std::size_t n) {
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < n) {
    const std::size_t grown = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
    Block block;
    block.capacity = std::max(grown, n);
    if (block.capacity >= kMappedBlock) {
      block.capacity = (block.capacity + kPage - 1) / kPage * kPage;
      // Rows fill a block whole: its pages are mapped at once, huge where
      // the system gives them; a block an earlier result gave back is
      // reused as it is.
      void* p = runtime::map_for_filling(block.capacity, true);
      block.bytes = std::unique_ptr<std::uint8_t[], detail::RawBlockFree>(static_cast<std::uint8_t*>(p),
                                                                         detail::RawBlockFree{block.capacity});
    } else {
      block.bytes.reset(new std::uint8_t[block.capacity]);
    }
    block.end_row = rows_.size();
    blocks_.push_back(std::move(block));
  }
  return blocks_.back().bytes.get() + blocks_.back().used;
}

Result<void, PgsqError> RawRows::append(std::span<const std::uint8_t> body) {
  if (auto ok = check_data_row_body(body); !ok) return ok;
  std::uint8_t* to = reserve(body.size());
  std::memcpy(to, body.data(), body.size());
  Block& block = blocks_.back();
  block.used += body.size();
  rows_.push_back(to);
  block.end_row = rows_.size();
  return {};
}

RawRow RawRows::at(std::size_t i) const {
  if (i >= rows_.size()) throw std::out_of_range("RawRows::at");
  return (*this)[i];
}

void RawRows::release_before(std::size_t row) {
  // The last block stays: rows may still be appended to it.
  while (released_ + 1 < blocks_.size() && blocks_[released_].end_row <= row) {
    blocks_[released_].bytes.reset();
    ++released_;
  }
}

}  // namespace velmorine::pgsq
