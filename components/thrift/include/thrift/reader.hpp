// Reads the strict binary protocol from bytes already in memory.
//
// Outside input decides every count and length here, so none is trusted
// further than the bytes can back it: a list, set or map whose announced
// elements could not fit in what is left (each element takes at least its
// type's smallest encoding) fails with SizeLimit before anything is reserved,
// and `reserve_hint` never exceeds what the bytes can hold. Skipping a value
// nests at most `max_skip_depth` levels (the value itself is the first).
//
//   thrift::Reader in(body);
//   auto header = in.read_message_begin();
//   for (;;) {
//     auto f = in.read_field_begin();           // Stop ends the struct
//     if (!f || f->stop()) break;
//     if (f->id == 1) name = in.read_string(); else in.skip(f->type);
//   }
#pragma once

#include <thrift/error.hpp>
#include <thrift/types.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmorine::thrift {

inline constexpr int default_skip_depth = 64;

class Reader {
 public:
  explicit Reader(std::string_view bytes, int max_skip_depth = default_skip_depth)
      : bytes_(bytes), max_skip_depth_(max_skip_depth) {}

  // The version word must be 0x80 0x01; its third byte is not looked at and
  // its fourth is the message type (1 to 4).
  Result<MessageHeader, ThriftError> read_message_begin();
  // A type code the protocol does not define fails here (BadData).
  Result<FieldHeader, ThriftError> read_field_begin();
  Result<ListHeader, ThriftError> read_list_begin();
  Result<ListHeader, ThriftError> read_set_begin() { return read_list_begin(); }
  Result<MapHeader, ThriftError> read_map_begin();

  Result<bool, ThriftError> read_bool();  // any non-zero byte is true
  Result<std::int8_t, ThriftError> read_byte();
  Result<std::int16_t, ThriftError> read_i16();
  Result<std::int32_t, ThriftError> read_i32();
  Result<std::int64_t, ThriftError> read_i64();
  Result<double, ThriftError> read_double();
  // Text that must be UTF-8.
  Result<std::string, ThriftError> read_string();
  // Bytes as they are.
  Result<std::string, ThriftError> read_binary();

  // Passes over one value of the type, nested values included.
  Result<void, ThriftError> skip(Type type);

  std::size_t remaining() const { return bytes_.size() - at_; }
  std::size_t position() const { return at_; }

  // How many elements of the type the rest of the bytes could hold at most.
  std::size_t reserve_hint(Type element, std::uint32_t count) const;

 private:
  Result<std::string_view, ThriftError> take(std::size_t n);
  Result<std::string_view, ThriftError> read_sized();
  Result<Type, ThriftError> read_type();
  Result<std::uint32_t, ThriftError> read_count(std::size_t min_element_bytes);
  Result<void, ThriftError> skip_at(Type type, int depth);

  std::string_view bytes_;
  std::size_t at_ = 0;
  int max_skip_depth_;
};

// The fewest bytes one value of the type takes on the wire.
std::size_t min_encoded_size(Type type);

}  // namespace velmorine::thrift
