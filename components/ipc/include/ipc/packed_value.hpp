// PackedValue: the compact tagged encoding in which `sql_select` and
// `sql_query` hand their rows to the page (everything else replies JSON).
//
// A reply is exactly one value: a tag byte and its payload, little-endian,
// no header and no terminator. Sized kinds (text, bytes, array, map) have
// three tags each, for an 8-, 16- or 32-bit count; the writer always takes
// the shortest. Scalars are written with their own kind's width whatever
// their value.
//
// Replies are written in two passes: the exact size is computed first, one
// buffer of that size is allocated, then the values are appended. The size
// pass is also where a count that the 32-bit form cannot hold is caught, so a
// reply is refused before anything is written rather than truncated. For rows
// produced one at a time, <ipc/packed_reply_writer.hpp> writes the same bytes
// in one pass.
#pragma once

#include <cell/cell_value.hpp>
#include <cell/query_output.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::ipc {

enum class PackedTag : std::uint8_t {
  Null = 0, True = 1, False = 2,
  I8 = 3, U8 = 4, I16 = 5, U16 = 6, I32 = 7, U32 = 8, F32 = 9, I64 = 10, U64 = 11, F64 = 12,
  Text8 = 13, Text16 = 14, Text32 = 15,
  Bytes8 = 16, Bytes16 = 17, Bytes32 = 18,
  Array8 = 19, Array16 = 20, Array32 = 21,
  Map8 = 22, Map16 = 23, Map32 = 24,
};

inline constexpr std::uint64_t kPackedMaxCount = 0xFFFFFFFFull;

// What overflowed the 32-bit count form.
enum class PackedSubject : std::uint8_t { Text, Bytes, Array, Map, RowList, Row, ColumnList };

struct PackedError {
  PackedSubject subject;
  std::uint64_t count;  // the count that did not fit
  std::string message() const;
};

// Bytes of a length header (tag + count) for `count`: 2, 3 or 5.
constexpr std::size_t len_header_size(std::uint64_t count) {
  return count <= 0xFF ? 2 : count <= 0xFFFF ? 3 : 5;
}

// Exact number of bytes `PackedWriter::write_value` appends for `value`.
Result<std::size_t, PackedError> value_size(const cell::CellValue& value);

// Appends to a buffer whose size was computed beforehand. It never checks for
// room: the size pass guarantees it, and counts were checked there too.
class PackedWriter {
 public:
  explicit PackedWriter(std::uint8_t* out) : out_(out) {}

  // The tag of the count's shortest form (`tag8`, `tag8`+1 or `tag8`+2), then
  // the count in 1, 2 or 4 bytes.
  void write_len_header(PackedTag tag8, std::uint64_t count);
  void write_text(std::string_view text);
  void write_value(const cell::CellValue& value);

  std::uint8_t* position() const { return out_; }

 private:
  template <class T>
  void put(T v);
  void put_tag(PackedTag tag) { *out_++ = static_cast<std::uint8_t>(tag); }
  void put_raw(const void* data, std::size_t n);
  void write_inline(const cell::CellValue& value);

  std::uint8_t* out_;
};

// One value on its own (a complete PackedValue).
Result<std::vector<std::uint8_t>, PackedError> encode_value(const cell::CellValue& value);

// The `sql_query` reply: a map of four pairs "columns", "rows",
// "rows_affected", "duration". Consumes the result and releases it once
// written.
Result<std::vector<std::uint8_t>, PackedError> encode_query_reply(cell::QueryOutput output);

// The `sql_select` reply: an array of rows, each an array of cells. Consumes
// the rows.
Result<std::vector<std::uint8_t>, PackedError> encode_select_reply(cell::Rows rows);

// The same replies written from a result the caller keeps.
Result<std::vector<std::uint8_t>, PackedError> write_query_reply(const cell::QueryOutput& output);
Result<std::vector<std::uint8_t>, PackedError> write_select_reply(const cell::Rows& rows);

}  // namespace velmorine::ipc
