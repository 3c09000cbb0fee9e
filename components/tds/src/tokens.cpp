/*
 * Decodes the bytes of one answer into a Response and notes on the way what the session must take
 * over. parse_answer reads a token code and branches on it; the helpers take the same Reader and
 * must leave it exactly behind their token, because the next byte is taken as a token code. Column
 * metadata sets the columns by which the rows after it are decoded. A short read only marks the
 * Reader as failed, and the loop turns that into a protocol error before it goes on to the next
 * token.
 */
#include "tokens.hpp"

#include "decode.hpp"

#include <runtime/hex.hpp>

#include <charconv>

namespace velmorine::tds {
namespace {

namespace token {
constexpr std::uint8_t ColMetadata = 0x81, Row = 0xD1, NbcRow = 0xD2, Done = 0xFD, DoneProc = 0xFE,
                       DoneInProc = 0xFF, Error = 0xAA, Info = 0xAB, LoginAck = 0xAD, EnvChange = 0xE3,
                       ReturnStatus = 0x79, ReturnValue = 0xAC, Order = 0xA9, TabName = 0xA4, ColInfo = 0xA5,
                       Sspi = 0xED, FeatureExtAck = 0xAE, SessionState = 0xE4, AltMetadata = 0x88, AltRow = 0xD3;
}

// Makes no check of its own: a message cut short comes back with zeros and empty texts, and
// parse_answer then fails on the reader's state.
ServerMessage read_message(Reader& r) {
  r.u16();  // the token's length: the fields below say it again
  ServerMessage m;
  m.number = static_cast<std::int32_t>(r.u32());
  m.state = r.u8();
  m.severity = r.u8();
  m.message = r.us_varchar();
  m.server = r.b_varchar();
  m.procedure = r.b_varchar();
  m.line = static_cast<std::int32_t>(r.u32());
  return m;
}

void read_env_change(Reader& outer, SessionChanges& changes) {
  const std::size_t length = outer.u16();
  // The change gets a reader of its own over its stated length, so the outer one stands at the
  // next token even when a kind is ignored or read only in part.
  Reader r(outer.take(length));
  const std::uint8_t kind = r.u8();
  switch (kind) {
    case 4: {  // packet size, as decimal text
      const std::string v = r.b_varchar();
      std::uint32_t n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      // The whole text must be a number from 512 to 32767: "4096" is taken, while "4096x" or
      // "40000" leaves packet_size unset.
      if (ec == std::errc() && p == v.data() + v.size() && n >= 512 && n <= 32767) changes.packet_size = n;
      break;
    }
    case 8: {  // a transaction began: its descriptor
      const std::size_t n = r.u8();
      auto d = r.take(n);
      std::uint64_t v = 0;
      // Goes from the last byte to the first, so the first byte ends up lowest: 01 00 00 00 00 00
      // 00 00 gives 1.
      for (std::size_t i = d.size(); i-- > 0;) v = (v << 8) | d[i];
      if (n == 8) changes.transaction = v;
      break;
    }
    case 9: case 10: case 17:  // committed, rolled back, defected
      changes.transaction = 0;
      break;
    case 20: {  // routing: the server sends the client elsewhere
      r.u16();
      r.u8();  // protocol: TCP
      const std::uint16_t port = r.u16();
      const std::string host = r.us_varchar();
      changes.routed_to = host + ":" + std::to_string(port);
      break;
    }
    default:
      break;
  }
}

Result<std::vector<Column>, TdsError> read_columns(Reader& r) {
  const std::uint16_t count = r.u16();
  std::vector<Column> columns;
  // This count stands for no metadata, not for 65535 columns; the caller gets an empty list and
  // still opens a result set with it.
  if (count == 0xFFFF) return columns;
  // The count comes from the server, so the reservation is capped by the bytes left: a count of
  // 60000 with 100 bytes remaining reserves room for 100 columns.
  columns.reserve(std::min<std::size_t>(count, r.remaining()));
  for (std::uint16_t i = 0; i < count; ++i) {
    Column c;
    r.u32();  // user type
    r.u16();  // flags
    if (!read_type_info(r, c.type) || !r.ok())
      return fail(TdsError::protocol("column metadata with an unknown type code " + std::to_string(c.type.code)));
    // These types carry the name of their table in counted parts before the column's own name.
    // They must be read past, or the name below would start in the wrong place.
    if (c.type.code == type::Text || c.type.code == type::NText || c.type.code == type::Image) {
      const std::size_t parts = r.u8();
      for (std::size_t k = 0; k < parts && r.ok(); ++k) r.us_varchar();
    }
    c.name = r.b_varchar();
    if (!r.ok()) return fail(TdsError::protocol("column metadata ends inside a column"));
    columns.push_back(std::move(c));
  }
  return columns;
}

}  // namespace

// `changes` is filled in place as tokens are read, so what was noted before a failure stays there.
// With UntilFirstResult the reading ends at the first column metadata: that result set is not
// added, and the bytes after it are not looked at.
Result<Response, TdsError> parse_answer(std::span<const std::uint8_t> bytes, Keep keep, SessionChanges& changes) {
  Reader r(bytes);
  Response out;
  const std::vector<Column>* columns = nullptr;
  cell::Row scratch;
  while (!r.at_end()) {
    const std::uint8_t t = r.u8();
    switch (t) {
      case token::ColMetadata: {
        auto cols = read_columns(r);
        if (!cols) return fail(std::move(cols.error()));
        if (keep == Keep::UntilFirstResult) return out;
        out.results.push_back(ResultSet{std::move(*cols), {}});
        // Set again after the push_back, which may move the result sets and leave the old pointer
        // dangling.
        columns = &out.results.back().columns;
        break;
      }
      case token::Row:
      case token::NbcRow: {
        if (!columns) return fail(TdsError::protocol("a row before any column metadata"));
        const std::size_t n = columns->size();
        std::span<const std::uint8_t> nulls;
        // One bit for a column, lowest bit first: 9 columns take 2 bytes, and column 8 is bit 0 of
        // the second. A NULL has no bytes in the row, so its value must not be read.
        if (t == token::NbcRow) nulls = r.take((n + 7) / 8);
        // Rows of later sets are still decoded, since that is how the reader finds the next token,
        // but their values are dropped.
        const bool kept = out.results.size() == 1;
        scratch.clear();
        for (std::size_t i = 0; i < n; ++i) {
          if (!nulls.empty() && (nulls[i / 8] >> (i % 8)) & 1) {
            scratch.emplace_back();
            continue;
          }
          auto v = read_value(r, (*columns)[i].type);
          if (!v) return fail(std::move(v.error()));
          if (kept) scratch.push_back(std::move(*v));
        }
        if (!r.ok()) return fail(TdsError::protocol("the answer ends inside a row"));
        if (kept) out.results.back().rows.push_back(std::move(scratch));
        break;
      }
      case token::Done:
      case token::DoneProc:
      case token::DoneInProc:
        r.skip(12);  // status, command, row count: counts are not reported
        break;
      case token::Error: {
        auto m = read_message(r);
        // The first error wins; later ones are read and dropped.
        if (!out.error) out.error = std::move(m);
        break;
      }
      case token::Info:
        read_message(r);
        break;
      case token::LoginAck:
        r.skip(r.u16());
        changes.login_acknowledged = true;
        break;
      case token::EnvChange:
        read_env_change(r, changes);
        break;
      case token::ReturnStatus:
        r.skip(4);
        break;
      case token::ReturnValue: {
        r.u16();
        r.b_varchar();
        r.u8();
        r.u32();
        r.u16();
        TypeInfo ti;
        if (!read_type_info(r, ti)) return fail(TdsError::protocol("a return value of an unknown type"));
        auto v = read_value(r, ti);
        // The value is read only to get past it, so an error of another kind than Protocol does
        // not end the answer.
        if (!v && v.error().kind == ErrorKind::Protocol) return fail(std::move(v.error()));
        break;
      }
      case token::Sspi: {
        auto bytes = r.take(r.u16());
        changes.security_token = std::string(bytes.begin(), bytes.end());
        break;
      }
      case token::Order: case token::TabName: case token::ColInfo:
        r.skip(r.u16());
        break;
      case token::SessionState:
        r.skip(r.u32());
        break;
      case token::FeatureExtAck:
        // A list of id, length and data that ends with id 0xFF. A failed reader yields id 0, so
        // without the ok() check the loop would not end.
        for (std::uint8_t id = r.u8(); id != 0xFF && r.ok(); id = r.u8()) r.skip(r.u32());
        break;
      case token::AltMetadata: case token::AltRow:
        return fail(TdsError::protocol("COMPUTE BY results are not supported"));
      default:
        // Without knowing the token its length is unknown too, so there is no way to find the next
        // one.
        return fail(TdsError::protocol("unknown token 0x" + runtime::hex_encode(std::span(&t, 1))));
    }
    if (!r.ok()) return fail(TdsError::protocol("the answer ends inside a token"));
  }
  return out;
}

}  // namespace velmorine::tds
