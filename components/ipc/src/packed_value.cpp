/*
 * Turns cell values and whole query results into one buffer of tagged bytes, in two passes. A
 * SizePass first walks the data and adds up the exact byte count, remembering the first count that
 * is over the limit. Then a PackedWriter walks the same data in the same order and fills a vector
 * of just that size through a bare moving pointer. The writer checks no bounds, so a size branch
 * and its write branch must agree to the byte. Failures surface between the passes, before the
 * buffer is allocated.
 */
#include <ipc/packed_value.hpp>

#include "packed_size.hpp"
#include "reply_keys.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <type_traits>

namespace velmorine::ipc {

using cell::CellKind;
using cell::CellValue;

std::string PackedError::message() const {
  const char* what = "";
  const char* unit = "";
  switch (subject) {
    case PackedSubject::Text: what = "a text"; unit = "bytes"; break;
    case PackedSubject::Bytes: what = "a byte string"; unit = "bytes"; break;
    case PackedSubject::Array: what = "an array"; unit = "elements"; break;
    case PackedSubject::Map: what = "a map"; unit = "pairs"; break;
    case PackedSubject::RowList: what = "the result"; unit = "rows"; break;
    case PackedSubject::Row: what = "a row"; unit = "cells"; break;
    case PackedSubject::ColumnList: what = "the result"; unit = "columns"; break;
  }
  // The limit is spelled out as the largest 32-bit unsigned number, the widest count
  // write_len_header can store.
  return "The result is too large to send: " + std::string(what) + " of " + std::to_string(count) + " " + unit +
         " exceeds the limit of 4294967295";
}


namespace {

// The pass goes on adding after an oversized count, so its total means something only when no
// error was kept; this lets one or the other out.
template <class T>
Result<T, PackedError> checked(detail::SizePass& pass, T value) {
  if (pass.error) return fail(*pass.error);
  return value;
}

}  // namespace

Result<std::size_t, PackedError> value_size(const CellValue& value) {
  detail::SizePass pass;
  std::size_t n = pass.value(value);
  return checked(pass, n);
}

template <class T>
void PackedWriter::put(T v) {
  static_assert(std::is_trivially_copyable_v<T>);
  // Numbers go out with the low byte first on either kind of machine: 256 as a 16-bit value
  // becomes 00 01.
  if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
    auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) out_[i] = bytes[sizeof(T) - 1 - i];
  } else {
    std::memcpy(out_, &v, sizeof(T));
  }
  out_ += sizeof(T);
}

void PackedWriter::put_raw(const void* data, std::size_t n) {
  // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (n != 0) std::memcpy(out_, data, n);
  out_ += n;
}

// The 8, 16 and 32-bit forms of a length header have consecutive tags, so the caller passes the
// 8-bit one and the count picks the rest. 255 gives base FF, 256 gives base+1 00 01, and 65536
// gives base+2 00 00 01 00. The cast to 32 bits would cut a larger count short, which is why the
// size pass has to refuse it first.
void PackedWriter::write_len_header(PackedTag tag8, std::uint64_t count) {
  const auto base = static_cast<std::uint8_t>(tag8);
  if (count <= 0xFF) {
    *out_++ = base;
    *out_++ = static_cast<std::uint8_t>(count);
  } else if (count <= 0xFFFF) {
    *out_++ = static_cast<std::uint8_t>(base + 1);
    put(static_cast<std::uint16_t>(count));
  } else {
    *out_++ = static_cast<std::uint8_t>(base + 2);
    put(static_cast<std::uint32_t>(count));
  }
}

void PackedWriter::write_text(std::string_view text) {
  write_len_header(PackedTag::Text8, text.size());
  put_raw(text.data(), text.size());
}

// Recurses through arrays and maps, one call level for each level of nesting. What a kind writes
// here must equal what SizePass::value counted for it, or the pointer ends short of the buffer or
// past it.
inline void PackedWriter::write_inline(const CellValue& v) {
  switch (v.kind()) {
    case CellKind::Null: put_tag(PackedTag::Null); return;
    case CellKind::Bool: put_tag(*v.get_if<bool>() ? PackedTag::True : PackedTag::False); return;
    case CellKind::I8: put_tag(PackedTag::I8); put(*v.get_if<std::int8_t>()); return;
    case CellKind::U8: put_tag(PackedTag::U8); put(*v.get_if<std::uint8_t>()); return;
    case CellKind::I16: put_tag(PackedTag::I16); put(*v.get_if<std::int16_t>()); return;
    case CellKind::U16: put_tag(PackedTag::U16); put(*v.get_if<std::uint16_t>()); return;
    case CellKind::I32: put_tag(PackedTag::I32); put(*v.get_if<std::int32_t>()); return;
    case CellKind::U32: put_tag(PackedTag::U32); put(*v.get_if<std::uint32_t>()); return;
    // Floats travel bit for bit, NaN payloads and infinities included.
    case CellKind::F32: put_tag(PackedTag::F32); put(std::bit_cast<std::uint32_t>(*v.get_if<float>())); return;
    case CellKind::I64: put_tag(PackedTag::I64); put(*v.get_if<std::int64_t>()); return;
    case CellKind::U64: put_tag(PackedTag::U64); put(*v.get_if<std::uint64_t>()); return;
    case CellKind::F64: put_tag(PackedTag::F64); put(std::bit_cast<std::uint64_t>(*v.get_if<double>())); return;
    case CellKind::String: write_text(*v.get_if<std::string>()); return;
    case CellKind::Bytes: {
      const auto& b = *v.get_if<cell::Bytes>();
      write_len_header(PackedTag::Bytes8, b.size());
      put_raw(b.data(), b.size());
      return;
    }
    case CellKind::Array: {
      const auto& a = *v.get_if<cell::CellArray>();
      write_len_header(PackedTag::Array8, a.size());
      for (const auto& e : a) write_inline(e);
      return;
    }
    case CellKind::Map: {
      const auto& m = *v.get_if<cell::CellMap>();
      write_len_header(PackedTag::Map8, m.size());
      // Pairs go out in stored order and a repeated key is written again, as the header has
      // already announced m.size() pairs.
      for (const auto& e : m) {
        write_text(e.key);
        write_value(e.value);
      }
      return;
    }
  }
}

void PackedWriter::write_value(const CellValue& v) { write_inline(v); }

namespace {

// Rows use the array header for the list and for each row, so they read as an array of arrays.
void write_rows(PackedWriter& w, const cell::Rows& rows) {
  w.write_len_header(PackedTag::Array8, rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    w.write_len_header(PackedTag::Array8, row.size());
    for (const auto& c : row) w.write_value(c);
  }
}

using namespace detail;  // the reply's keys

}  // namespace

Result<std::vector<std::uint8_t>, PackedError> encode_value(const CellValue& value) {
  auto size = value_size(value);
  if (!size) return fail(size.error());
  std::vector<std::uint8_t> out(*size);
  PackedWriter w(out.data());
  w.write_value(value);
  return out;
}

Result<std::vector<std::uint8_t>, PackedError> write_select_reply(const cell::Rows& rows) {
  detail::SizePass pass;
  const std::size_t size = pass.rows(rows);
  if (pass.error) return fail(*pass.error);
  std::vector<std::uint8_t> out(size);
  PackedWriter w(out.data());
  write_rows(w, rows);
  return out;
}

Result<std::vector<std::uint8_t>, PackedError> write_query_reply(const cell::QueryOutput& output) {
  detail::SizePass pass;
  std::size_t size = query_head_size(pass, output.columns) + pass.rows(output.rows);
  // Nine bytes are a tag and a 64-bit number; one byte is the bare Null tag written when no count
  // is known. The duration below takes five, a tag and 32 bits.
  size += pass.text(kRowsAffected) + (output.rows_affected ? 9 : 1);
  size += pass.text(kDuration) + 5;
  if (pass.error) return fail(*pass.error);

  std::vector<std::uint8_t> out(size);
  PackedWriter w(out.data());
  // From here the order is fixed by the head, which announced four pairs and ended with the "rows"
  // key: the rows must follow at once, then the last two pairs.
  write_query_head(w, output.columns);
  write_rows(w, output.rows);
  w.write_text(kRowsAffected);
  w.write_value(output.rows_affected ? CellValue{*output.rows_affected} : CellValue{});
  w.write_text(kDuration);
  w.write_value(CellValue{output.duration});
  return out;
}

Result<std::vector<std::uint8_t>, PackedError> encode_select_reply(cell::Rows rows) { return write_select_reply(rows); }

Result<std::vector<std::uint8_t>, PackedError> encode_query_reply(cell::QueryOutput output) {
  return write_query_reply(output);
}

}  // namespace velmorine::ipc
