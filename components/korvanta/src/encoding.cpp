/*
 * Appends protocol fields to a byte vector, building larger messages from a few primitives:
 * varints, length-prefixed bytes and eight-byte doubles. Each function adds at the end and leaves
 * earlier bytes alone, so calls must follow the order of the fields on the wire.
 */
#include <korvanta/encoding.hpp>

#include <bit>
#include <cstring>

namespace velmorine::korvanta {

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC 0x02.
// Zero still takes one byte.
void append_varint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// The lowest bit is the sign: 3 gives 1 with all bits flipped, which is -2.
std::int64_t zigzag_decode(std::uint64_t v) {
  return static_cast<std::int64_t>((v >> 1) ^ (0 - (v & 1)));
}

// Small magnitudes of either sign stay short as varints: -1 becomes 1, 1 becomes 2, -2 becomes 3.
// The shift is done unsigned, so even the smallest int64 maps cleanly, to the largest uint64.
std::uint64_t zigzag_encode(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  return (u << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0);
}

void append_bytes(Bytes& out, std::span<const std::uint8_t> bytes) {
  append_varint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_text(Bytes& out, std::string_view text) {
  append_bytes(out, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The bit pattern goes out highest byte first, so 1.0 starts 0x3F 0xF0.
void append_f64(Bytes& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void append_request(Bytes& out, const KorvantaRequest& request) {
  // The order of the alternatives in `KorvantaRequest` is thus part of the wire format; the two
  // requests without a payload end here.
  out.push_back(static_cast<std::uint8_t>(request.index()));
  if (const auto* e = std::get_if<ExecuteRequest>(&request)) {
    append_text(out, e->sql);
  } else if (const auto* q = std::get_if<QueryRequest>(&request)) {
    append_text(out, q->sql);
  } else if (const auto* t = std::get_if<TransactionRequest>(&request)) {
    append_varint(out, t->statements.size());
    for (const auto& s : t->statements) append_text(out, s);
  }
}

void append_ok(Bytes& out) { out.push_back(0); }

void append_refusal(Bytes& out, std::string_view message) {
  out.push_back(1);
  append_text(out, message);
}

// Unlike requests, value tags differ from the variant's index: the integer is alternative 1 but
// tag 2, so -1 is sent as 2, 1. An empty blob or text is its tag alone, with no length after it.
void append_value(Bytes& out, const KorvantaValue& value) {
  switch (value.index()) {
    case 0:
      out.push_back(0);
      break;
    case 1:
      out.push_back(2);
      append_varint(out, zigzag_encode(std::get<std::int64_t>(value)));
      break;
    case 2:
      out.push_back(3);
      append_f64(out, std::get<double>(value));
      break;
    case 3: {
      const auto& b = std::get<KorvantaBlob>(value).bytes;
      if (b.empty()) {
        out.push_back(4);
      } else {
        out.push_back(5);
        append_bytes(out, b);
      }
      break;
    }
    case 4: {
      const auto& t = std::get<KorvantaText>(value).bytes;
      if (t.empty()) {
        out.push_back(6);
      } else {
        out.push_back(7);
        append_bytes(out, t);
      }
      break;
    }
  }
}

void append_query_result(Bytes& out, const KorvantaQueryResult& result) {
  append_varint(out, result.columns.size());
  for (const auto& c : result.columns) {
    append_text(out, c.name);
    append_text(out, c.datatype);
  }
  // This counts cells, not rows: two rows of three columns announce 6.
  append_varint(out, result.values.size());
  for (const auto& v : result.values) append_value(out, v);
  append_varint(out, result.rows_affected);
  append_varint(out, result.duration);
}

}  // namespace velmorine::korvanta
