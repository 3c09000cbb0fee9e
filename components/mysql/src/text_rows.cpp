#include <mysql/text_rows.hpp>

#include <runtime/fill_pages.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velmorine::mysql {
namespace {

// As the PostgreSQL client's row store: small first, doubling up to the
// shared fill block, mapped from a size on.
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kLargestBlock = runtime::kFillBlock;
constexpr std::size_t kMappedBlock = 128 * 1024;
constexpr std::size_t kPage = 4096;
constexpr std::uint32_t kNull = 0xffffffffu;

void put_length(std::uint8_t* at, std::uint32_t n) { std::memcpy(at, &n, 4); }
std::uint32_t read_length(const std::uint8_t* at) {
  std::uint32_t n;
  std::memcpy(&n, at, 4);
  return n;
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
    block.end_row = rows_.size();
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.empty() ? 16 : blocks_.size() * 2);
    blocks_.push_back(std::move(block));
  }
  return blocks_.back().bytes.get() + blocks_.back().used;
}

void TextRows::append(const char* const* values, const unsigned long* lengths) {
  const std::size_t n = columns_.size();
  std::size_t size = 4 * n;
  for (std::size_t i = 0; i < n; ++i)
    if (values[i]) size += lengths[i];
  if (rows_.size() == rows_.capacity()) rows_.reserve(rows_.empty() ? 64 : rows_.size() * 2);
  std::uint8_t* to = reserve(size);
  std::uint8_t* at = to;
  for (std::size_t i = 0; i < n; ++i) {
    if (!values[i]) {
      put_length(at, kNull);
      at += 4;
      continue;
    }
    put_length(at, static_cast<std::uint32_t>(lengths[i]));
    std::memcpy(at + 4, values[i], lengths[i]);
    at += 4 + lengths[i];
  }
  blocks_.back().used += size;
  rows_.push_back(to);
  blocks_.back().end_row = rows_.size();
}

Result<void, MySqlValueError> TextRows::convert(std::size_t i, cell::Row& into) const {
  const std::size_t n = columns_.size();
  into.resize(n);
  const std::uint8_t* at = rows_[i];
  for (std::size_t c = 0; c < n; ++c) {
    const std::uint32_t length = read_length(at);
    at += 4;
    if (length == kNull) {
      into[c].value.emplace<cell::Null>();
      continue;
    }
    std::string_view bytes(reinterpret_cast<const char*>(at), length);
    at += length;
    if (auto done = convert_into(into[c], how_[c], columns_[c], bytes); !done) return fail(std::move(done.error()));
  }
  return {};
}

void TextRows::release_before(std::size_t row) {
  while (released_ < blocks_.size() && blocks_[released_].end_row <= row) {
    blocks_[released_].bytes.reset();
    ++released_;
  }
}

}  // namespace velmorine::mysql
