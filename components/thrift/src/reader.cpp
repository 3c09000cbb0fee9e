/*
 * Decodes the binary protocol from a byte buffer by moving one cursor, at_, forward. The reads all
 * come down to take, which checks the bounds and advances; the number, string and header readers
 * build on it and hand its error up unchanged. Calls must follow the order in which the bytes were
 * written, since nothing here remembers the structure. A read that fails halfway does not put the
 * cursor back, so decoding cannot simply resume after an error. skip walks a whole value
 * recursively with the same header readers.
 */
#include <thrift/reader.hpp>

#include <runtime/ids.hpp>

#include <bit>
#include <cstring>

namespace velmorine::thrift {

namespace {

// Needs at least four bytes, which callers get from take. The step through uint8_t matters where
// char is signed: 0xff would otherwise widen to 0xffffffff and overwrite the higher bytes.
std::uint32_t load_be32(std::string_view b) {
  return (std::uint32_t(std::uint8_t(b[0])) << 24) | (std::uint32_t(std::uint8_t(b[1])) << 16) |
         (std::uint32_t(std::uint8_t(b[2])) << 8) | std::uint32_t(std::uint8_t(b[3]));
}

std::uint64_t load_be64(std::string_view b) {
  return (std::uint64_t(load_be32(b)) << 32) | load_be32(b.substr(4));
}

}  // namespace

// The codes have gaps (5, 7, 9), so a range check would not do. read_type relies on this before
// casting a byte to Type.
bool known_type(std::uint8_t code) {
  switch (code) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 8: case 10: case 11: case 12: case 13: case 14: case 15:
      return true;
    default:
      return false;
  }
}

// The fewest bytes a value can take: an empty struct is its stop byte, an empty string its 4-byte
// length, an empty list a type and a count (1 + 4), an empty map two types and a count (2 + 4).
// Must never return 0, because read_count and reserve_hint divide by it.
std::size_t min_encoded_size(Type type) {
  switch (type) {
    case Type::Bool: case Type::Byte: case Type::Struct: return 1;
    case Type::I16: return 2;
    case Type::I32: case Type::String: return 4;
    case Type::I64: case Type::Double: return 8;
    case Type::List: case Type::Set: return 5;
    case Type::Map: return 6;
    case Type::Stop: case Type::Void: return 1;
  }
  return 1;
}

Result<std::string_view, ThriftError> Reader::take(std::size_t n) {
  // Comparing with remaining() avoids computing at_ + n, which could wrap. On failure the cursor
  // stays where it was.
  if (remaining() < n) return fail(ThriftError::EndOfFile);
  auto out = bytes_.substr(at_, n);
  at_ += n;
  return out;
}

Result<MessageHeader, ThriftError> Reader::read_message_begin() {
  auto word = take(4);
  if (!word) return fail(word.error());
  if (std::uint8_t((*word)[0]) != 0x80 || std::uint8_t((*word)[1]) != 0x01) return fail(ThriftError::InvalidVersion);
  const auto type = std::uint8_t((*word)[3]);
  // Checked before the cast below, so MessageType only ever holds one of its four enumerators.
  if (type < 1 || type > 4) return fail(ThriftError::BadData);
  MessageHeader h;
  h.type = static_cast<MessageType>(type);
  auto name = read_string();
  if (!name) return fail(name.error());
  h.name = std::move(*name);
  auto seq = read_i32();
  if (!seq) return fail(seq.error());
  h.sequence_id = *seq;
  return h;
}

Result<Type, ThriftError> Reader::read_type() {
  auto b = take(1);
  if (!b) return fail(b.error());
  const auto code = std::uint8_t((*b)[0]);
  if (!known_type(code)) return fail(ThriftError::BadData);
  return static_cast<Type>(code);
}

Result<FieldHeader, ThriftError> Reader::read_field_begin() {
  auto type = read_type();
  if (!type) return fail(type.error());
  // A stop byte has no id after it; reading one would swallow two bytes of whatever follows the
  // struct.
  if (*type == Type::Stop) return FieldHeader{};
  auto id = read_i16();
  if (!id) return fail(id.error());
  return FieldHeader{*type, *id};
}

// min_element_bytes must not be 0. The bound is a division because count times size could overflow
// where size_t is 32 bits: with 8 bytes left and 8-byte elements, a count of 1 passes and 2 is
// refused.
Result<std::uint32_t, ThriftError> Reader::read_count(std::size_t min_element_bytes) {
  auto n = read_i32();
  if (!n) return fail(n.error());
  if (*n <= 0) return 0u;
  const auto count = static_cast<std::uint32_t>(*n);
  // Every element takes bytes; a count the rest cannot hold is refused now,
  // before anyone reserves room for it.
  if (count > remaining() / min_element_bytes) return fail(ThriftError::SizeLimit);
  return count;
}

Result<ListHeader, ThriftError> Reader::read_list_begin() {
  auto element = read_type();
  if (!element) return fail(element.error());
  auto count = read_count(min_encoded_size(*element));
  if (!count) return fail(count.error());
  return ListHeader{*element, *count};
}

Result<MapHeader, ThriftError> Reader::read_map_begin() {
  auto key = read_type();
  if (!key) return fail(key.error());
  auto value = read_type();
  if (!value) return fail(value.error());
  // One entry is a key and a value, so their minimums add up: a map of strings needs 4 + 4 bytes
  // per entry.
  auto count = read_count(min_encoded_size(*key) + min_encoded_size(*value));
  if (!count) return fail(count.error());
  return MapHeader{*key, *value, *count};
}

Result<bool, ThriftError> Reader::read_bool() {
  auto b = take(1);
  if (!b) return fail(b.error());
  return (*b)[0] != 0;
}

Result<std::int8_t, ThriftError> Reader::read_byte() {
  auto b = take(1);
  if (!b) return fail(b.error());
  return static_cast<std::int8_t>((*b)[0]);
}

Result<std::int16_t, ThriftError> Reader::read_i16() {
  auto b = take(2);
  if (!b) return fail(b.error());
  return static_cast<std::int16_t>((std::uint16_t(std::uint8_t((*b)[0])) << 8) | std::uint8_t((*b)[1]));
}

Result<std::int32_t, ThriftError> Reader::read_i32() {
  auto b = take(4);
  if (!b) return fail(b.error());
  return static_cast<std::int32_t>(load_be32(*b));
}

Result<std::int64_t, ThriftError> Reader::read_i64() {
  auto b = take(8);
  if (!b) return fail(b.error());
  return static_cast<std::int64_t>(load_be64(*b));
}

Result<double, ThriftError> Reader::read_double() {
  auto b = take(8);
  if (!b) return fail(b.error());
  return std::bit_cast<double>(load_be64(*b));
}

Result<std::string_view, ThriftError> Reader::read_sized() {
  auto n = read_i32();
  if (!n) return fail(n.error());
  // Unlike a negative count, a negative length is an error. It must be caught before the cast,
  // which would turn -2 into a huge size.
  if (*n < 0) return fail(ThriftError::NegativeSize);
  return take(static_cast<std::size_t>(*n));
}

// Same layout as read_binary; only this one checks the text, before copying it.
Result<std::string, ThriftError> Reader::read_string() {
  auto b = read_sized();
  if (!b) return fail(b.error());
  if (!runtime::valid_utf8(*b)) return fail(ThriftError::InvalidUtf8);
  return std::string(*b);
}

Result<std::string, ThriftError> Reader::read_binary() {
  auto b = read_sized();
  if (!b) return fail(b.error());
  return std::string(*b);
}

// Caps an announced count by what the remaining bytes could hold, for sizing a container before
// its elements are read.
std::size_t Reader::reserve_hint(Type element, std::uint32_t count) const {
  const std::size_t most = remaining() / min_encoded_size(element);
  return count < most ? count : most;
}

Result<void, ThriftError> Reader::skip(Type type) { return skip_at(type, 1); }

// `depth` is the level the value sits at; the value itself is level 1.
Result<void, ThriftError> Reader::skip_at(Type type, int depth) {
  // Checked before any byte is consumed, so nested input cannot drive the recursion deeper than
  // the limit.
  if (depth > max_skip_depth_) return fail(ThriftError::DepthLimit);
  // Drops the value of a take or read_sized result and keeps only success or the error.
  auto ok = [](auto r) -> Result<void, ThriftError> {
    if (!r) return fail(r.error());
    return {};
  };
  switch (type) {
    case Type::Bool: case Type::Byte: return ok(take(1));
    case Type::I16: return ok(take(2));
    case Type::I32: return ok(take(4));
    case Type::I64: case Type::Double: return ok(take(8));
    // Skipped strings are passed over unread: whether they are text is no
    // concern of a field nobody reads.
    case Type::String: return ok(read_sized());
    case Type::Struct:
      // Left only by return, so control never falls through into the list case.
      for (;;) {
        auto f = read_field_begin();
        if (!f) return fail(f.error());
        if (f->stop()) return {};
        if (auto r = skip_at(f->type, depth + 1); !r) return r;
      }
    case Type::List: case Type::Set: {
      auto h = read_list_begin();
      if (!h) return fail(h.error());
      // An empty list of Void passes because its element type is never skipped; with one element
      // it fails as BadData.
      for (std::uint32_t i = 0; i < h->count; ++i)
        if (auto r = skip_at(h->element, depth + 1); !r) return r;
      return {};
    }
    case Type::Map: {
      auto h = read_map_begin();
      if (!h) return fail(h.error());
      for (std::uint32_t i = 0; i < h->count; ++i) {
        if (auto r = skip_at(h->key, depth + 1); !r) return r;
        if (auto r = skip_at(h->value, depth + 1); !r) return r;
      }
      return {};
    }
    // read_type accepts both codes, but neither has a value that could be passed over.
    case Type::Stop: case Type::Void: return fail(ThriftError::BadData);
  }
  return fail(ThriftError::BadData);
}

}  // namespace velmorine::thrift
