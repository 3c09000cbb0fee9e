/*
 * Converts a tree of Redis replies into the console's own value tree. `redis_value_to_text` maps
 * the reply kinds and recurses through `convert_all`, which keeps the order of the children, so
 * map pairs stay flat as key then value. Bulk, verbatim, push-kind and error texts pass through
 * `utf8_lossy` and come out as valid UTF-8, while simple strings are moved over as they are.
 */
#include <kvdb/console.hpp>

#include <resp/error.hpp>

namespace velmorine::kvdb {

using resp::Reply;
using resp::ReplyKind;
using K = ConsoleValue::Kind;

// Scans for the first invalid byte and returns the same buffer if there is none. Otherwise it
// copies the valid part and puts one U+FFFD for each broken sequence, however many bytes of it
// were good: E2 82 41 gives one U+FFFD and then `A`.
std::string utf8_lossy(std::string bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Fast path: valid text keeps its buffer.
  auto valid_len = [&](std::size_t at) -> std::size_t {
    auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x80) return 1;
    std::size_t len;
    // These bounds apply to the second byte alone. The narrower ones below rule out overlong forms
    // (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    else return 0;
    // Returns the length when whole, or 0x100 + the length of the valid prefix.
    for (std::size_t k = 1; k < len; ++k) {
      // Whole lengths are 1 to 4, so adding 0x100 keeps a broken prefix apart from them; the copy
      // loop subtracts it again to skip the prefix.
      if (at + k >= n) return 0x100 + k;
      auto cc = static_cast<unsigned char>(bytes[at + k]);
      unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (cc < l || cc > h) return 0x100 + k;
    }
    return len;
  };
  while (i < n) {
    std::size_t l = valid_len(i);
    if (l == 0 || l >= 0x100) break;
    i += l;
  }
  if (i == n) return bytes;
  std::string out(bytes, 0, i);
  out.reserve(n + 8);
  while (i < n) {
    std::size_t l = valid_len(i);
    if (l == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (l >= 0x100) {
      out += "\xEF\xBF\xBD";
      i += l - 0x100;
    } else {
      out.append(bytes, i, l);
      i += l;
    }
  }
  return out;
}

namespace {

// Normalises the sign and leading zeros: `+007` gives `7` and `-000` gives `0`. The last digit is
// kept even when it is zero, so that the test for `0` can drop the minus.
std::string big_number_text(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  while (s.size() > 1 && s[0] == '0') s.remove_prefix(1);
  if (s == "0") negative = false;
  return (negative ? "-" : "") + std::string(s);
}

// Names the error by its kind where the code has a known one, and otherwise quotes the raw code,
// as in `ServerError { code: "ABC", detail: None }`.
std::string server_error_rendering(std::string_view line) {
  std::string_view code = resp::error_code(line);
  std::string_view kind = resp::server_error_kind_name(code);
  std::string out = "ServerError { ";
  if (!kind.empty()) {
    out += "kind: ";
    out += kind;
  } else {
    out += "code: \"";
    out += code;
    out += "\"";
  }
  out += ", detail: ";
  if (resp::error_has_detail(line)) {
    out += "Some(\"";
    out += resp::error_detail(line);
    out += "\")";
  } else {
    out += "None";
  }
  out += " }";
  return out;
}

std::vector<ConsoleValue> convert_all(std::vector<Reply> items) {
  std::vector<ConsoleValue> out;
  out.reserve(items.size());
  for (auto& r : items) out.push_back(redis_value_to_text(std::move(r)));
  return out;
}

}  // namespace

ConsoleValue redis_value_to_text(Reply r) {
  ConsoleValue v;
  switch (r.kind) {
    case ReplyKind::Nil: v.kind = K::Nil; break;
    case ReplyKind::Int: v.kind = K::Int; v.integer = r.integer; break;
    case ReplyKind::Bulk: v.kind = K::String; v.text = utf8_lossy(std::move(r.text)); break;
    case ReplyKind::Simple: v.kind = K::String; v.text = std::move(r.text); break;
    case ReplyKind::Okay: v.kind = K::Ok; break;
    case ReplyKind::Array: v.kind = K::List; v.items = convert_all(std::move(r.items)); break;
    case ReplyKind::Set: v.kind = K::Set; v.items = convert_all(std::move(r.items)); break;
    case ReplyKind::Map: v.kind = K::Map; v.items = convert_all(std::move(r.items)); break;
    case ReplyKind::Attribute: {
      v.kind = K::Attribute;
      Reply data;
      // The last item is the value the attributes belong to and is taken off first, which leaves
      // just the pairs for `items`. With no items a default reply stands in, so `data` holds one
      // element either way.
      if (!r.items.empty()) {
        data = std::move(r.items.back());
        r.items.pop_back();
      }
      v.data.push_back(redis_value_to_text(std::move(data)));
      v.items = convert_all(std::move(r.items));
      break;
    }
    case ReplyKind::Double: v.kind = K::Double; v.number = r.number; break;
    case ReplyKind::Boolean: v.kind = K::Boolean; v.boolean = r.boolean; break;
    case ReplyKind::Verbatim: {
      v.kind = K::VerbatimString;
      v.format = std::string(r.verbatim_format());
      v.text = utf8_lossy(std::string(r.verbatim_text()));
      v.format = utf8_lossy(std::move(v.format));
      break;
    }
    case ReplyKind::BigNumber: v.kind = K::BigNumber; v.text = big_number_text(r.text); break;
    case ReplyKind::Push: {
      v.kind = K::Push;
      // The first item names the push kind, and just its text is used. It is moved out before the
      // erase, so the items left are the payload.
      if (!r.items.empty()) {
        Reply kind = std::move(r.items.front());
        r.items.erase(r.items.begin());
        v.text = utf8_lossy(std::move(kind.text));
      }
      v.items = convert_all(std::move(r.items));
      break;
    }
    case ReplyKind::Error: v.kind = K::ServerError; v.text = "Error: " + server_error_rendering(utf8_lossy(std::move(r.text))); break;
  }
  return v;
}

}  // namespace velmorine::kvdb
