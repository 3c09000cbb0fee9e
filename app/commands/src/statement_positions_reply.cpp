#include "statement_positions_reply.hpp"

#include <bit>
#include <cstring>

#include <ipc/packed_value.hpp>

namespace velmorine::app_commands {
namespace {

using ipc::PackedTag;

constexpr std::size_t number_size(std::uint64_t v) { return v <= 0xFFFFFFFFull ? 5 : 9; }

template <class T>
std::uint8_t* put_le(std::uint8_t* out, T v) {
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(out, &v, sizeof v);
  return out + sizeof v;
}

std::uint8_t* put_number(std::uint8_t* out, std::uint64_t v) {
  if (v <= 0xFFFFFFFFull) {
    *out++ = static_cast<std::uint8_t>(PackedTag::U32);
    return put_le(out, static_cast<std::uint32_t>(v));
  }
  *out++ = static_cast<std::uint8_t>(PackedTag::F64);
  return put_le(out, static_cast<double>(v));
}

}  // namespace

std::vector<std::uint8_t> encode_statement_positions(std::span<const sql_text::StatementPosition> positions) {
  const std::uint64_t count = 4ull * positions.size();
  if (count > ipc::kPackedMaxCount) return {};
  std::size_t size = ipc::len_header_size(count);
  for (const auto& p : positions)
    size += number_size(p.start_line) + number_size(p.start_column) + number_size(p.end_line) + number_size(p.end_column);
  std::vector<std::uint8_t> out(size);
  std::uint8_t* at = out.data();
  if (count <= 0xFF) {
    *at++ = static_cast<std::uint8_t>(PackedTag::Array8);
    *at++ = static_cast<std::uint8_t>(count);
  } else if (count <= 0xFFFF) {
    *at++ = static_cast<std::uint8_t>(PackedTag::Array16);
    at = put_le(at, static_cast<std::uint16_t>(count));
  } else {
    *at++ = static_cast<std::uint8_t>(PackedTag::Array32);
    at = put_le(at, static_cast<std::uint32_t>(count));
  }
  for (const auto& p : positions) {
    at = put_number(at, p.start_line);
    at = put_number(at, p.start_column);
    at = put_number(at, p.end_line);
    at = put_number(at, p.end_column);
  }
  return out;
}

}  // namespace velmorine::app_commands
