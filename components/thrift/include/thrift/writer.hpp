// Writes the strict binary protocol into a buffer of fixed capacity: a write
// that would pass it fails (TransportError) and so does every later one, so
// a writer can write a whole message and look at the outcome once.
//
//   thrift::Writer out(1 << 20);
//   out.message_begin("CloseSession", thrift::MessageType::Call, 7);
//   out.field_begin(thrift::Type::Struct, 1);
//   ...
//   out.field_stop();
//   auto bytes = out.finish();   // the bytes, or the first failure
#pragma once

#include <thrift/error.hpp>
#include <thrift/types.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::thrift {

class Writer {
 public:
  explicit Writer(std::size_t capacity) : capacity_(capacity) {}

  void message_begin(std::string_view name, MessageType type, std::int32_t sequence_id);
  void field_begin(Type type, std::int16_t id);
  void field_stop() { byte(0); }
  void list_begin(Type element, std::int32_t count);

  void write_bool(bool v) { byte(v ? 1 : 0); }
  void write_byte(std::int8_t v) { byte(static_cast<std::uint8_t>(v)); }
  void write_i16(std::int16_t v);
  void write_i32(std::int32_t v);
  void write_i64(std::int64_t v);
  void write_double(double v);
  void write_string(std::string_view v);  // text or bytes alike: a length, then the bytes

  bool ok() const { return !error_; }
  // The bytes written, or the first failure.
  Result<std::string, ThriftError> finish() &&;

 private:
  void byte(std::uint8_t b);
  void raw(const void* data, std::size_t n);
  template <class U>
  void big_endian(U v);

  std::size_t capacity_;
  std::string out_;
  std::optional<ThriftError> error_;
};

}  // namespace velmorine::thrift
