#include <mysql/text_rows.hpp>

#include <runtime/fill_pages.hpp>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace velmorine::mysql {
namespace {

// As the PostgreSQL client's row store: small first, doubling up to the
// shared fill block, mapped from a size on.
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = runtime::kFillBlock;
constexpr std::size_t kMappedBlock = 128 * 1024;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kAnchorEvery = 128;

// A value's length as the wire writes it: one byte below 251, 251 for NULL,
// else a marker and the length in two, three or four bytes (a value fits in
// a packet, and a packet is at most 1 GiB).
constexpr std::uint8_t kNull = 251, kTwo = 252, kThree = 253, kFour = 254;

std::size_t length_size(unsigned long n) { return n < 251 ? 1 : n < (1ul << 16) ? 3 : n < (1ul << 24) ? 4 : 5; }

std::uint8_t* put_length(std::uint8_t* at, unsigned long n) {
  if (n < 251) {
    *at = static_cast<std::uint8_t>(n);
    return at + 1;
  }
  const std::uint32_t v = static_cast<std::uint32_t>(n);
  const std::size_t bytes = n < (1ul << 16) ? 2 : n < (1ul << 24) ? 3 : 4;
  *at = bytes == 2 ? kTwo : bytes == 3 ? kThree : kFour;
  for (std::size_t k = 0; k < bytes; ++k) at[1 + k] = static_cast<std::uint8_t>(v >> (8 * k));
  return at + 1 + bytes;
}

// The value's length after `at`, or nullopt for NULL; `at` moves past it.
std::optional<std::uint32_t> read_length(const std::uint8_t*& at) {
  const std::uint8_t first = *at++;
  if (first < kNull) return first;
  if (first == kNull) return std::nullopt;
  const std::size_t bytes = first == kTwo ? 2 : first == kThree ? 3 : 4;
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < bytes; ++k) v |= static_cast<std::uint32_t>(at[k]) << (8 * k);
  at += bytes;
  return v;
}

}  // namespace

void detail::TextBlockFree::operator()(std::uint8_t* bytes) const {
  if (mapped != 0) {
    runtime::unmap_filled(bytes, mapped);
  } else {
    delete[] bytes;
  }
}

TextRows::TextRows(std::vector<ColumnInfo> columns) : columns_(std::move(columns)) {
  how_.reserve(columns_.size());
  for (const auto& c : columns_) how_.push_back(conversion_of(c));
}

std::uint8_t* TextRows::reserve(std::size_t n) {
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < n) {
    const std::size_t grown = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().capacity * 2, kLargestBlock);
    Block block;
    block.capacity = std::max(grown, n);
    if (block.capacity >= kMappedBlock) {
      block.capacity = (block.capacity + kPage - 1) / kPage * kPage;
      void* p = runtime::map_for_filling(block.capacity, true);
      block.bytes = std::unique_ptr<std::uint8_t[], detail::TextBlockFree>(static_cast<std::uint8_t*>(p),
                                                                         detail::TextBlockFree{block.capacity});
    } else {
      block.bytes.reset(new std::uint8_t[block.capacity]);
    }
    block.first_row = block.end_row = count_;
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.empty() ? 16 : blocks_.size() * 2);
    blocks_.push_back(std::move(block));
  }
  return blocks_.back().bytes.get() + blocks_.back().used;
}

void TextRows::append(const char* const* values, const unsigned long* lengths) {
  const std::size_t n = columns_.size();
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) size += values[i] ? length_size(lengths[i]) + lengths[i] : 1;
  std::uint8_t* to = reserve(size);
  Block& block = blocks_.back();
  // A block's first row always has its place kept (see Anchor).
  if (block.end_row == block.first_row || count_ % kAnchorEvery == 0) {
    if (anchors_.size() == anchors_.capacity()) anchors_.reserve(anchors_.empty() ? 64 : anchors_.size() * 2);
    anchors_.push_back(Anchor{count_, blocks_.size() - 1, to});
  }
  std::uint8_t* at = to;
  for (std::size_t i = 0; i < n; ++i) {
    if (!values[i]) {
      *at++ = kNull;
      continue;
    }
    at = put_length(at, lengths[i]);
    std::memcpy(at, values[i], lengths[i]);
    at += lengths[i];
  }
  block.used += size;
  block.end_row = ++count_;
}

const std::uint8_t* TextRows::skip_row(const std::uint8_t* at) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (auto length = read_length(at)) at += *length;
  return at;
}

void TextRows::seek(std::size_t i) {
  if (i == read_row_ && read_at_) {
    // The next row in order: in the same block, or first in the next one.
    if (i >= blocks_[read_block_].end_row) {
      ++read_block_;
      read_at_ = blocks_[read_block_].bytes.get();
    }
    return;
  }
  auto after = std::upper_bound(anchors_.begin(), anchors_.end(), i,
                                [](std::size_t row, const Anchor& a) { return row < a.row; });
  const Anchor& from = *(after - 1);  // anchors_ starts at row 0
  read_block_ = from.block;
  read_at_ = from.at;
  for (std::size_t row = from.row; row < i; ++row) read_at_ = skip_row(read_at_);
  read_row_ = i;
}

Result<void, MySqlValueError> TextRows::convert(std::size_t i, cell::Row& into) {
  const std::size_t n = columns_.size();
  into.resize(n);
  seek(i);
  const std::uint8_t* at = read_at_;
  for (std::size_t c = 0; c < n; ++c) {
    const auto length = read_length(at);
    if (!length) {
      into[c].value.emplace<cell::Null>();
      continue;
    }
    std::string_view bytes(reinterpret_cast<const char*>(at), *length);
    at += *length;
    if (auto done = convert_into(into[c], how_[c], columns_[c], bytes); !done) return fail(std::move(done.error()));
  }
  // A failed row leaves the reader at its start, which is a place as good.
  read_at_ = at;
  read_row_ = i + 1;
  return {};
}

void TextRows::release_before(std::size_t row) {
  while (released_ < blocks_.size() && blocks_[released_].end_row <= row) {
    blocks_[released_].bytes.reset();
    ++released_;
  }
}

}  // namespace velmorine::mysql
