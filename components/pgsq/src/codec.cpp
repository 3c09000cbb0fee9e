// Backend message decoding. Every read goes through `Body`, which refuses to
// step past the frame, so a malformed or hostile message becomes a PgWire
// error instead of an out-of-bounds read.
#include <pgsq/messages.hpp>
#include <pgsq/raw_rows.hpp>
#include <runtime/ids.hpp>

#include <cstring>
#include <runtime/utf8.hpp>

namespace velmorine::pgsq {
namespace {

// The byte as the character it names (Latin-1 code point, in UTF-8).
std::string byte_as_char(std::uint8_t b) {
  std::string s;
  runtime::append_utf8(s, b);
  return s;
}

// A cursor over one message body. A read that does not fit returns false and leaves the cursor
// where it was, so callers can chain reads with || and stop at the first failure.
class Body {
 public:
  Body(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  bool empty() const { return p_ == end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  std::size_t offset_from(const std::uint8_t* base) const { return static_cast<std::size_t>(p_ - base); }

  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = *p_++;
    return true;
  }
  bool i16(std::int16_t& v) {
    if (left() < 2) return false;
    // The value is signed: a count sent as 0xFFFF arrives as -1, which is why the callers that
    // read counts also test for a negative one.
    v = static_cast<std::int16_t>((p_[0] << 8) | p_[1]);
    p_ += 2;
    return true;
  }
  bool i32(std::int32_t& v) {
    if (left() < 4) return false;
    v = static_cast<std::int32_t>((std::uint32_t(p_[0]) << 24) | (std::uint32_t(p_[1]) << 16) |
                                  (std::uint32_t(p_[2]) << 8) | std::uint32_t(p_[3]));
    p_ += 4;
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::int32_t s;
    if (!i32(s)) return false;
    v = static_cast<std::uint32_t>(s);
    return true;
  }
  // A zero-terminated text; the terminator must lie inside the frame.
  bool cstr(std::string& v) {
    // The search is bounded by the bytes left, so a text without its terminator fails here instead
    // of running into whatever follows the frame.
    const void* nul = std::memchr(p_, 0, left());
    if (!nul) return false;
    auto* z = static_cast<const std::uint8_t*>(nul);
    v.assign(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(z - p_));
    p_ = z + 1;
    return true;
  }
  bool bytes(std::size_t n, std::string& v) {
    if (left() < n) return false;
    v.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return true;
  }
  // Asks for exactly what is left, so it cannot fail, and it leaves the body empty for a later
  // check on trailing bytes.
  void rest(std::string& v) { bytes(left(), v); }
  bool skip(std::size_t n) {
    if (left() < n) return false;
    p_ += n;
    return true;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

PgsqError malformed(const char* kind) { return PgsqError::pgwire(std::string("malformed ") + kind + " message"); }

// Reads pairs of a code byte and a zero-terminated text until a zero code byte. For example 'S'
// "ERROR", 'C' "28P01", 0 gives two fields. A body that ends without the closing zero, or goes on
// after it, is refused as malformed under the name in `kind`.
Result<std::vector<ErrorField>, PgsqError> decode_fields(Body& b, const char* kind) {
  std::vector<ErrorField> fields;
  for (;;) {
    std::uint8_t code;
    if (!b.u8(code)) return fail(malformed(kind));
    if (code == 0) break;
    ErrorField f{static_cast<char>(code), {}};
    if (!b.cstr(f.value)) return fail(malformed(kind));
    fields.push_back(std::move(f));
  }
  if (!b.empty()) return fail(malformed(kind));
  return fields;
}

// The 32-bit request code decides how the rest of the body is read. Each accepted form must use up
// the body, which the check after the switch enforces for all of them together.
Result<BackendMessage, PgsqError> decode_authentication(Body& b) {
  std::int32_t code;
  if (!b.i32(code)) return fail(malformed("Authentication"));
  Authentication a;
  using R = Authentication::Request;
  switch (code) {
    case 0: a.request = R::Ok; break;
    case 2: a.request = R::KerberosV5; break;
    case 3: a.request = R::CleartextPassword; break;
    case 5: {
      a.request = R::MD5Password;
      std::string salt;
      // Exactly four salt bytes: fewer fail here, and a fifth is caught by the trailing check
      // below.
      if (!b.bytes(4, salt)) return fail(malformed("Authentication"));
      std::memcpy(a.salt.data(), salt.data(), 4);
      break;
    }
    case 10: {
      a.request = R::SASL;
      for (;;) {
        std::string name;
        if (!b.cstr(name)) return fail(malformed("Authentication"));
        // An empty name closes the list, so a body holding only that zero byte decodes to no
        // mechanisms; the caller has to cope with an empty list.
        if (name.empty()) break;
        a.mechanisms.push_back(std::move(name));
      }
      break;
    }
    case 11:
    case 12:
      a.request = code == 11 ? R::SASLContinue : R::SASLFinal;
      b.rest(a.data);
      break;
    default:
      return fail(PgsqError::pgwire("unsupported authentication request code " + std::to_string(code)));
  }
  if (!b.empty()) return fail(malformed("Authentication"));
  return BackendMessage(std::move(a));
}

Result<BackendMessage, PgsqError> decode_row_description(Body& b) {
  std::int16_t count;
  if (!b.i16(count) || count < 0) return fail(malformed("RowDescription"));
  RowDescription rd;
  // Each field takes at least 19 bytes; a count the body cannot hold is refused
  // before anything is reserved for it.
  if (static_cast<std::size_t>(count) * 19 > b.left()) return fail(malformed("RowDescription"));
  rd.fields.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    FieldDescription f;
    // The reads run left to right in wire order. The fixed parts take 4 + 2 + 4 + 2 + 4 + 2 = 18
    // bytes, and the name at least its terminator, which makes the 19 used above.
    if (!b.cstr(f.name) || !b.u32(f.table_oid) || !b.i16(f.column_id) || !b.u32(f.type_oid) || !b.i16(f.type_size) ||
        !b.i32(f.type_modifier) || !b.i16(f.format)) {
      return fail(malformed("RowDescription"));
    }
    // A name reaches the page as text: invalid sequences are replaced, as in cells.
    f.name = runtime::utf8_lossy(f.name);
    rd.fields.push_back(std::move(f));
  }
  if (!b.empty()) return fail(malformed("RowDescription"));
  return BackendMessage(std::move(rd));
}

Result<BackendMessage, PgsqError> decode_copy_response(Body& b, CopyResponse::Direction d) {
  CopyResponse c{d};
  std::uint8_t format;
  std::int16_t n;
  // The order of the tests matters: b.left() is compared only after the format byte and the count
  // have been consumed. Three columns therefore need 1 + 2 + 6 = 9 body bytes, and a longer or
  // shorter body is refused.
  if (!b.u8(format) || !b.i16(n) || n < 0 || static_cast<std::size_t>(n) * 2 != b.left()) {
    return fail(malformed("CopyResponse"));
  }
  c.format = static_cast<std::int8_t>(format);
  for (int i = 0; i < n; ++i) {
    std::int16_t f = 0;
    // The size test above guarantees two bytes for each pass, so the result needs no check.
    b.i16(f);
    c.column_formats.push_back(f);
  }
  return BackendMessage(std::move(c));
}

// For messages whose type byte says everything: a body of even one byte is refused.
template <class T>
Result<BackendMessage, PgsqError> empty_body(Body& b, const char* kind) {
  if (!b.empty()) return fail(malformed(kind));
  return BackendMessage(T{});
}

}  // namespace

Result<std::vector<DataRow::Cell>, PgsqError> data_row_cells(std::span<const std::uint8_t> frame, std::size_t body_at) {
  if (body_at > frame.size()) return fail(malformed("DataRow"));
  // This must come before RawRow is used, because RawRow and read_length read without any bounds
  // of their own.
  if (auto ok = check_data_row_body(frame.subspan(body_at)); !ok) return fail(ok.error());
  RawRow row(frame.data() + body_at);
  std::vector<DataRow::Cell> cells;
  cells.reserve(row.size());
  // Offsets count from the start of the frame, not of the body, since DataRow::text adds them to
  // frame.data(). With body_at 5 and the values NULL and "ab", the walk starts at 7 and yields
  // {11, -1} and then {15, 2}.
  std::size_t at = body_at + 2;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::int32_t length = RawRow::read_length(frame.data() + at);
    at += 4;
    // An empty text keeps length 0 and so stays distinct from NULL, whose length is -1; neither
    // moves the position past its length word.
    cells.push_back({static_cast<std::uint32_t>(at), length < 0 ? -1 : length});
    if (length > 0) at += static_cast<std::size_t>(length);
  }
  return cells;
}

namespace {

// The one decoder behind both entry points: a DataRow keeps its frame, taken
// from `owned` when the caller gave it up, copied from `frame` otherwise;
// every other message only reads `frame`.
Result<BackendMessage, PgsqError> decode_frame(std::span<const std::uint8_t> frame, std::vector<std::uint8_t>* owned) {
  // The length word is not looked at here: the body is whatever follows the five header bytes. The
  // caller must therefore pass exactly one message, as bytes of a following one would be taken for
  // part of this body.
  if (frame.size() < 5) return fail(PgsqError::pgwire("truncated message header"));
  std::uint8_t type = frame[0];
  Body b(frame.data() + 5, frame.data() + frame.size());
  // Type bytes are case-sensitive, and several letters are used in both cases for different
  // messages, such as 'D' for DataRow and 'd' for CopyData.
  switch (type) {
    case 'R': return decode_authentication(b);
    case 'E': {
      auto f = decode_fields(b, "ErrorResponse");
      if (!f) return fail(f.error());
      return BackendMessage(ErrorResponse{std::move(*f)});
    }
    case 'N': {
      auto f = decode_fields(b, "NoticeResponse");
      if (!f) return fail(f.error());
      return BackendMessage(NoticeResponse{std::move(*f)});
    }
    case 'Z': {
      std::uint8_t s;
      if (!b.u8(s) || !b.empty()) return fail(malformed("ReadyForQuery"));
      if (s != 'I' && s != 'T' && s != 'E') return fail(PgsqError::pgwire("Invalid transaction status, received " + byte_as_char(s)));
      return BackendMessage(ReadyForQuery{static_cast<char>(s)});
    }
    case 'C': {
      CommandComplete c;
      if (!b.cstr(c.tag) || !b.empty()) return fail(malformed("CommandComplete"));
      return BackendMessage(std::move(c));
    }
    case 'I': return empty_body<EmptyQueryResponse>(b, "EmptyQueryResponse");
    case 'T': return decode_row_description(b);
    case 'D': {
      // The cells are worked out before the frame is taken, because `frame` may be a view of
      // `*owned`. Being offsets rather than pointers, they hold equally for the moved and the
      // copied bytes.
      auto cells = data_row_cells(frame, 5);
      if (!cells) return fail(cells.error());
      DataRow row;
      row.cells = std::move(*cells);
      if (owned) row.frame = std::move(*owned);
      else row.frame.assign(frame.begin(), frame.end());
      return BackendMessage(std::move(row));
    }
    case '1': return empty_body<ParseComplete>(b, "ParseComplete");
    case '2': return empty_body<BindComplete>(b, "BindComplete");
    case '3': return empty_body<CloseComplete>(b, "CloseComplete");
    case 's': return empty_body<PortalSuspended>(b, "PortalSuspended");
    case 'n': return empty_body<NoData>(b, "NoData");
    case 't': {
      std::int16_t n;
      // The count must account for the whole remainder at four bytes per type, so the reads in the
      // loop below cannot fail.
      if (!b.i16(n) || n < 0 || static_cast<std::size_t>(n) * 4 != b.left()) return fail(malformed("ParameterDescription"));
      ParameterDescription p;
      for (int i = 0; i < n; ++i) {
        std::uint32_t oid = 0;
        b.u32(oid);
        p.types.push_back(oid);
      }
      return BackendMessage(std::move(p));
    }
    case 'A': {
      NotificationResponse n;
      if (!b.i32(n.process_id) || !b.cstr(n.channel) || !b.cstr(n.payload) || !b.empty()) {
        return fail(malformed("NotificationResponse"));
      }
      return BackendMessage(std::move(n));
    }
    case 'd': {
      CopyData d;
      // The payload is opaque, so any length is accepted, including none.
      b.rest(d.data);
      return BackendMessage(std::move(d));
    }
    case 'f': {
      CopyFail f;
      if (!b.cstr(f.message) || !b.empty()) return fail(malformed("CopyFail"));
      return BackendMessage(std::move(f));
    }
    case 'c': return empty_body<CopyDone>(b, "CopyDone");
    case 'G': return decode_copy_response(b, CopyResponse::Direction::In);
    case 'H': return decode_copy_response(b, CopyResponse::Direction::Out);
    case 'W': return decode_copy_response(b, CopyResponse::Direction::Both);
    case 'S': {
      ParameterStatus p;
      if (!b.cstr(p.name) || !b.cstr(p.value) || !b.empty()) return fail(malformed("ParameterStatus"));
      return BackendMessage(std::move(p));
    }
    case 'K': {
      BackendKeyData k;
      if (!b.i32(k.process_id) || !b.i32(k.secret_key) || !b.empty()) return fail(malformed("BackendKeyData"));
      return BackendMessage(k);
    }
    default:
      return fail(PgsqError::pgwire("Invalid message recevied, received " + byte_as_char(type)));
  }
}

}  // namespace

Result<BackendMessage, PgsqError> decode_backend_message(std::vector<std::uint8_t> frame) {
  // The parameter is passed both as the view to read and as the vector to take over, so a DataRow
  // gets its frame without another copy.
  return decode_frame(frame, &frame);
}

Result<BackendMessage, PgsqError> decode_backend_message_at(std::span<const std::uint8_t> frame) {
  // The result holds its own copies, so the caller may reuse the buffer behind `frame` once this
  // returns.
  return decode_frame(frame, nullptr);
}

}  // namespace velmorine::pgsq
