/*
 * Encodes values big-endian into out_, with every byte going through raw, which enforces the
 * capacity and records the first failure. Once error_ is set nothing more is appended, and finish
 * returns that error instead of the partial bytes.
 */
#include <thrift/writer.hpp>

#include <bit>
#include <cstdint>

namespace velmorine::thrift {

void Writer::raw(const void* data, std::size_t n) {
  if (error_) return;
  // The subtraction cannot wrap, since out_ never grows past capacity_. A write that does not fit
  // adds nothing.
  if (capacity_ - out_.size() < n) {
    error_ = ThriftError::TransportError;
    return;
  }
  out_.append(static_cast<const char*>(data), n);
}

void Writer::byte(std::uint8_t b) { raw(&b, 1); }

template <class U>
void Writer::big_endian(U v) {
  unsigned char b[sizeof(U)];
  // Highest byte first: for a 16-bit 0x0501 the shifts are 8 and 0, giving 05 01.
  for (std::size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<unsigned char>(v >> (8 * (sizeof(U) - 1 - i)));
  raw(b, sizeof(U));
}

void Writer::message_begin(std::string_view name, MessageType type, std::int32_t sequence_id) {
  const unsigned char word[4] = {0x80, 0x01, 0x00, static_cast<unsigned char>(type)};
  raw(word, 4);
  write_string(name);
  write_i32(sequence_id);
}

void Writer::field_begin(Type type, std::int16_t id) {
  byte(static_cast<std::uint8_t>(type));
  write_i16(id);
}

void Writer::list_begin(Type element, std::int32_t count) {
  byte(static_cast<std::uint8_t>(element));
  write_i32(count);
}

void Writer::write_i16(std::int16_t v) { big_endian(static_cast<std::uint16_t>(v)); }
void Writer::write_i32(std::int32_t v) { big_endian(static_cast<std::uint32_t>(v)); }
void Writer::write_i64(std::int64_t v) { big_endian(static_cast<std::uint64_t>(v)); }
void Writer::write_double(double v) { big_endian(std::bit_cast<std::uint64_t>(v)); }

void Writer::write_string(std::string_view v) {
  // The length prefix is a signed 32-bit number, so a longer text cannot be announced.
  if (v.size() > static_cast<std::size_t>(INT32_MAX)) {
    if (!error_) error_ = ThriftError::TransportError;
    return;
  }
  write_i32(static_cast<std::int32_t>(v.size()));
  raw(v.data(), v.size());
}

Result<std::string, ThriftError> Writer::finish() && {
  if (error_) return fail(*error_);
  return std::move(out_);
}

}  // namespace velmorine::thrift
