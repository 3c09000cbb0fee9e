/*
 * Reads and writes the wire format: varints, length-prefixed bytes and text, tagged requests,
 * status replies and query results. The larger readers are built from the smaller ones, with
 * read_varint supplying the lengths and counts. Bytes are consumed as they are read and not put
 * back on failure, so an error can leave the stream in the middle of a message. Lengths come from
 * the peer, which is why buffers grow with the data that arrives instead of being sized from the
 * announcement.
 */
#include <korvanta/encoding.hpp>
#include <korvanta/reader.hpp>

#include <runtime/ids.hpp>

#include <algorithm>
#include <bit>
#include <new>

namespace velmorine::korvanta {

namespace {

using Void = Result<void, KorvantaError>;

// Up-front reservations never exceed these; the rest grows as it arrives.
constexpr std::size_t field_chunk = 1 << 20;
// Counted in elements, not bytes, since try_reserve applies it to vectors of columns and values.
constexpr std::size_t list_reserve = 1 << 16;

KorvantaError out_of_memory(std::uint64_t n) {
  return KorvantaError::io_error(IoKind::OutOfMemory,
                                 "not enough memory for a field of " + std::to_string(n) + " announced items");
}

// Clamps the reservation to list_reserve, so an announced count of 2^60 costs room for 65536
// elements until real ones arrive. Allocation failure becomes false, which the coroutines turn
// into a KorvantaError.
template <class T>
bool try_reserve(std::vector<T>& v, std::uint64_t n) {
  try {
    v.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, list_reserve)));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// Growth past the clamped reservation can fail as well, so pushes need the same translation of
// exceptions. T is also fixed by the vector, so value binds only to rvalues and the caller gives
// the object up.
template <class T>
bool try_push(std::vector<T>& v, T&& value) {
  try {
    v.push_back(std::move(value));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// The length of the UTF-8 sequence a lead byte starts (0 for a byte that
// cannot start one).
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong two-byte forms, so they end at 0 together with the stray
  // continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range, which rules out overlong forms, surrogates and
// code points past U+10FFFF.
bool second_byte_fits(std::uint8_t lead, std::uint8_t b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return (b & 0xC0) == 0x80;
  }
}

// Reads one cell: a tag byte, then whatever that tag calls for. Tags 4 and 6 are an empty blob and
// text with no length after them, and tags 5 and 7 with a length of 0 give the same values. Text
// is kept as raw bytes without a UTF-8 check.
awaitable<Result<KorvantaValue, KorvantaError>> read_value(KorvantaClient& client) {
  auto tag = co_await client.read_u8();
  if (!tag) co_return fail(std::move(tag.error()));
  switch (*tag) {
    case 0:
      co_return KorvantaValue{};
    case 1: {
      auto v = co_await read_varint(client);
      if (!v) co_return fail(std::move(v.error()));
      // The bits are reinterpreted as signed, so the ten-byte varint for 2^64 - 1 becomes -1.
      co_return KorvantaValue(static_cast<std::int64_t>(*v));
    }
    case 2: {
      auto v = co_await read_varint(client);
      if (!v) co_return fail(std::move(v.error()));
      // Zigzag keeps small negative numbers short: 1 stands for -1 and 3 for -2.
      co_return KorvantaValue(zigzag_decode(*v));
    }
    case 3: {
      std::uint8_t raw[8];
      auto ok = co_await client.read_exact(raw, unexpected_eof_text);
      if (!ok) co_return fail(std::move(ok.error()));
      std::uint64_t bits = 0;
      // Most significant byte first: 3F F8 and six zero bytes give 1.5.
      for (auto b : raw) bits = (bits << 8) | b;
      co_return KorvantaValue(std::bit_cast<double>(bits));
    }
    case 4:
      co_return KorvantaValue(KorvantaBlob{});
    case 5: {
      auto b = co_await read_bytes(client);
      if (!b) co_return fail(std::move(b.error()));
      co_return KorvantaValue(KorvantaBlob{std::move(*b)});
    }
    case 6:
      co_return KorvantaValue(KorvantaText{});
    case 7: {
      auto b = co_await read_bytes(client);
      if (!b) co_return fail(std::move(b.error()));
      co_return KorvantaValue(KorvantaText{std::move(*b)});
    }
    default:
      co_return fail(KorvantaError::with_values(KorvantaErrorKind::UnknownValue, *tag));
  }
}

}  // namespace

// Words the first fault in the bytes together with the index where its sequence starts, or returns
// an empty string for valid input.
std::string utf8_error_text(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    const std::size_t len = sequence_length(lead);
    if (len == 0) return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    for (std::size_t k = 1; k < len; ++k) {
      // The bytes so far fitted but the input ran out, as with a C3 at the very end, so this is
      // incomplete and not invalid.
      if (i + k >= bytes.size()) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      const std::uint8_t b = bytes[i + k];
      // k equals the number of bytes that fitted before the bad one: in E2 82 79 the third byte
      // fails at k = 2, so two bytes are reported.
      if (!(k == 1 ? second_byte_fits(lead, b) : (b & 0xC0) == 0x80))
        return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " + std::to_string(i);
    }
    i += len;
  }
  return {};
}

awaitable<Result<std::uint64_t, KorvantaError>> read_varint(KorvantaClient& client) {
  std::uint64_t value = 0;
  unsigned shift = 0;
  for (;;) {
    auto byte = co_await client.read_u8();
    if (!byte) co_return fail(std::move(byte.error()));
    // Shifts run 0, 7 and so on up to 63, which allows ten bytes. The check follows the read, so
    // an eleventh byte is consumed before it is refused; shifting by 70 would be undefined.
    if (shift > 63) co_return fail(KorvantaError::simple(KorvantaErrorKind::Varint));
    // On the tenth byte only the lowest payload bit fits, and the higher ones are shifted out
    // without an error.
    value |= static_cast<std::uint64_t>(*byte & 0x7F) << shift;
    if ((*byte & 0x80) == 0) co_return value;
    shift += 7;
  }
}

awaitable<Result<std::vector<std::uint8_t>, KorvantaError>> read_bytes(KorvantaClient& client) {
  auto n = co_await read_varint(client);
  if (!n) co_return fail(std::move(n.error()));
  std::vector<std::uint8_t> out;
  std::uint64_t done = 0;
  while (done < *n) {
    // A field of 2.5 MiB is read as 1, 1 and 0.5 MiB, and room for each part is claimed only after
    // the one before has fully arrived.
    const std::uint64_t chunk = std::min<std::uint64_t>(*n - done, field_chunk);
    try {
      out.resize(static_cast<std::size_t>(done + chunk));
    } catch (const std::bad_alloc&) {
      co_return fail(out_of_memory(*n));
    } catch (const std::length_error&) {
      co_return fail(out_of_memory(*n));
    }
    // The resize may have moved the buffer, so the span has to be taken afresh in each round.
    auto ok = co_await client.read_exact(std::span(out.data() + done, static_cast<std::size_t>(chunk)), early_eof_text);
    if (!ok) co_return fail(std::move(ok.error()));
    done += chunk;
  }
  co_return out;
}

awaitable<Result<std::string, KorvantaError>> read_text(KorvantaClient& client) {
  auto bytes = co_await read_bytes(client);
  if (!bytes) co_return fail(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  // The whole field has been consumed by now, so a UTF-8 failure leaves the stream at the start of
  // the next field.
  if (!runtime::valid_utf8(text))
    co_return fail(KorvantaError::with_text(KorvantaErrorKind::Utf8, utf8_error_text(*bytes)));
  co_return text;
}

awaitable<Void> write_varint(KorvantaClient& client, std::uint64_t value) {
  Bytes b;
  append_varint(b, value);
  co_return co_await client.write(b);
}

awaitable<Void> write_bytes(KorvantaClient& client, std::span<const std::uint8_t> bytes) {
  auto len = co_await write_varint(client, bytes.size());
  if (!len) co_return len;
  co_return co_await client.write(bytes);
}

awaitable<Void> write_text(KorvantaClient& client, std::string_view text) {
  co_return co_await write_bytes(client, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

awaitable<Void> write_message(KorvantaClient& client, KorvantaRequest request) {
  // The wire tag is the variant's index, so the order of the alternatives in KorvantaRequest is
  // part of the protocol: close is 1, execute 2, query 3 and transaction 4.
  const std::uint8_t tag = static_cast<std::uint8_t>(request.index());
  auto ok = co_await client.write(std::span(&tag, 1));
  if (!ok) co_return ok;
  if (auto* e = std::get_if<ExecuteRequest>(&request)) {
    ok = co_await write_text(client, e->sql);
  } else if (auto* q = std::get_if<QueryRequest>(&request)) {
    ok = co_await write_text(client, q->sql);
  } else if (auto* t = std::get_if<TransactionRequest>(&request)) {
    ok = co_await write_varint(client, t->statements.size());
    for (std::size_t i = 0; ok && i < t->statements.size(); ++i) ok = co_await write_text(client, t->statements[i]);
  }
  if (!ok) co_return ok;
  // Without this flush a short request could stay in the client's buffer while the caller waits
  // for a reply.
  co_return co_await client.flush();
}

awaitable<Void> read_reply(KorvantaClient& client) {
  auto status = co_await client.read_u8();
  if (!status) co_return fail(std::move(status.error()));
  if (*status == 0) co_return Void{};
  if (*status == 1) {
    auto message = co_await read_text(client);
    if (!message) co_return fail(std::move(message.error()));
    co_return fail(KorvantaError::with_text(KorvantaErrorKind::Response, std::move(*message)));
  }
  // The length of whatever follows an unknown status can't be told, so nothing after the status
  // byte is read.
  co_return fail(KorvantaError::with_values(KorvantaErrorKind::UnknownStatus, *status));
}

awaitable<Result<KorvantaQueryResult, KorvantaError>> read_query_result(KorvantaClient& client) {
  return read_query_result(client, max_result_bytes);
}

awaitable<Result<KorvantaQueryResult, KorvantaError>> read_query_result(KorvantaClient& client, std::size_t limit) {
  KorvantaQueryResult result;
  std::size_t held = 0;
  auto c = co_await read_varint(client);
  if (!c) co_return fail(std::move(c.error()));
  if (!try_reserve(result.columns, *c)) co_return fail(out_of_memory(*c));
  for (std::uint64_t i = 0; i < *c; ++i) {
    auto name = co_await read_text(client);
    if (!name) co_return fail(std::move(name.error()));
    auto datatype = co_await read_text(client);
    if (!datatype) co_return fail(std::move(datatype.error()));
    if (!try_push(result.columns, KorvantaColumn{std::move(*name), std::move(*datatype)})) co_return fail(out_of_memory(*c));
  }
  auto v = co_await read_varint(client);
  if (!v) co_return fail(std::move(v.error()));
  if (!try_reserve(result.values, *v)) co_return fail(out_of_memory(*v));
  for (std::uint64_t i = 0; i < *v; ++i) {
    auto value = co_await read_value(client);
    if (!value) co_return fail(std::move(value.error()));
    // Each value is charged its in-memory size besides its payload, so a long run of tag 0 cells,
    // one byte each on the wire, also reaches the limit.
    held += sizeof(KorvantaValue);
    if (const auto* text = std::get_if<KorvantaText>(&*value)) held += text->bytes.size();
    if (const auto* blob = std::get_if<KorvantaBlob>(&*value)) held += blob->bytes.size();
    if (held > limit) {
      co_return fail(KorvantaError::io_error(
          IoKind::OutOfMemory, "Result too large: more than " + std::to_string(limit) + " bytes of rows"));
    }
    if (!try_push(result.values, std::move(*value))) co_return fail(out_of_memory(*v));
  }
  auto affected = co_await read_varint(client);
  if (!affected) co_return fail(std::move(affected.error()));
  auto duration = co_await read_varint(client);
  if (!duration) co_return fail(std::move(duration.error()));
  // Values must fill whole rows, so 7 values over 3 columns fail. This waits until both trailing
  // counters are read, which leaves the stream at the next message even on a mismatch. The test
  // for zero columns also keeps the modulo from dividing by zero.
  if ((*c == 0 && *v != 0) || (*c != 0 && *v % *c != 0))
    co_return fail(KorvantaError::with_values(KorvantaErrorKind::InvalidQueryValuesLength, *v, *c));
  result.rows_affected = *affected;
  result.duration = *duration;
  co_return result;
}

}  // namespace velmorine::korvanta
