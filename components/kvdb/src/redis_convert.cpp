/*
 * Turns parsed server replies into the strings, numbers, pairs and streams that the backend works
 * with. The functions accept the several shapes one answer can take, such as a flat list, a list
 * of pairs or a map, and refuse others with an error that names the mismatch. The scalar readers
 * at the top serve the list and pair readers below. TextPairSink builds pairs while a reply is
 * still arriving, and falls back to to_text_pairs when an element does not fit its fast path.
 */
#include "redis_convert.hpp"
#include "prefault.hpp"

#include <kvdb/console.hpp>
#include <kvdb/encodings.hpp>

#include <charconv>

namespace velmorine::kvdb::redis_convert {

using resp::ReplyKind;

namespace {

// Reads a whole text as a signed number. from_chars takes no plus sign, so one is removed: "+5"
// gives 5. "12a", an empty text and a number beyond 64 bits are refused; the reply is passed along
// just for the error.
Result<std::int64_t, RespError> parse_decimal(const Reply& r, std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size())
    return fail(RespError::incompatible("Could not convert from string.", &r));
  return v;
}

bool is_list(const Reply& r) { return r.kind == ReplyKind::Array || r.kind == ReplyKind::Set; }

// A reply read as two values (a pair of a list of pairs, a SCAN page, a
// stream entry): a two-element array or set, or a map of one entry.
bool holds_two(const Reply& r) { return (is_list(r) || r.kind == ReplyKind::Map) && r.items.size() == 2; }

// Why `r` cannot be read as two values; its own kind names the mismatch.
RespError not_two(const Reply& r) {
  // Called after holds_two has said no, so a list or map that gets here has the wrong number of
  // items.
  switch (r.kind) {
    case ReplyKind::Array: return RespError::incompatible("Array response of wrong dimension", &r);
    case ReplyKind::Set: return RespError::incompatible("Set response of wrong dimension", &r);
    case ReplyKind::Map: return RespError::incompatible("Map response of wrong dimension", &r);
    default: return RespError::incompatible("Not a Array response", &r);
  }
}

// A list is read pair by pair when every element holds two values, and as
// flat (name, value) elements otherwise.
bool all_hold_two(const Reply& r) {
  // An empty list counts as flat; both readings give no pairs. [[a, 1], [b, 2]] is read pair by
  // pair, [a, 1, b, 2] as flat.
  if (!is_list(r) || r.items.empty()) return false;
  for (const auto& e : r.items)
    if (!holds_two(e)) return false;
  return true;
}

}  // namespace

namespace {

// to_text without moving the reply itself: its text is taken out of it.
Result<std::string, RespError> take_text(Reply& r) {
  switch (r.kind) {
    case ReplyKind::Bulk:
      // A binary value fails here instead of reaching the caller as broken text.
      if (!is_valid_utf8(r.text)) return fail(RespError::incompatible("Response was not valid UTF-8.", &r));
      return std::move(r.text);
    case ReplyKind::Simple:
    case ReplyKind::Okay:
    case ReplyKind::Verbatim:
    case ReplyKind::BigNumber:
      return std::move(r.text);
    case ReplyKind::Int:
      return std::to_string(r.integer);
    case ReplyKind::Double: {
      // to_chars writes the shortest form that reads back as the same double. That is at most 24
      // characters, so the buffer is large enough and the error code needs no test.
      char buf[64];
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, r.number);
      return std::string(buf, p);
    }
    default:
      return fail(RespError::incompatible("Response type not string compatible.", &r));
  }
}

}  // namespace

Result<std::string, RespError> to_text(Reply r) { return take_text(r); }

Result<std::int64_t, RespError> to_int(const Reply& r) {
  if (r.kind == ReplyKind::Int) return r.integer;
  if (r.kind == ReplyKind::Bulk || r.kind == ReplyKind::Simple) return parse_decimal(r, r.text);
  return fail(RespError::incompatible("Response type not integer compatible.", &r));
}

Result<std::optional<std::int64_t>, RespError> to_optional_int(const Reply& r) {
  // Nil is the one answer that means "no value"; anything else has to be a number or the call
  // fails.
  if (r.kind == ReplyKind::Nil) return std::optional<std::int64_t>{};
  auto v = to_int(r);
  if (!v) return fail(std::move(v.error()));
  return std::optional<std::int64_t>(*v);
}

Result<std::uint64_t, RespError> to_unsigned(const Reply& r) {
  // A negative integer falls through to the error at the end. A text such as "-1" does too, since
  // from_chars takes no minus sign for an unsigned type.
  if (r.kind == ReplyKind::Int && r.integer >= 0) return static_cast<std::uint64_t>(r.integer);
  if (r.kind == ReplyKind::Bulk || r.kind == ReplyKind::Simple) {
    std::string_view s = r.text;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (!s.empty() && ec == std::errc() && p == s.data() + s.size()) return v;
  }
  return fail(RespError::incompatible("Could not convert from string.", &r));
}

Result<std::vector<std::string>, RespError> to_texts(Reply r) {
  std::vector<std::string> out;
  if (r.kind == ReplyKind::Nil) return out;
  // A single bulk text is read as a list of one.
  if (r.kind == ReplyKind::Bulk) {
    auto t = to_text(std::move(r));
    if (!t) return fail(std::move(t.error()));
    out.push_back(std::move(*t));
    return out;
  }
  if (!is_list(r)) return fail(RespError::incompatible("Response type not vector compatible.", &r));
  out.reserve(r.items.size());
  // One item that is not text fails the whole list; no partial result is returned.
  for (auto& item : r.items) {
    auto t = take_text(item);
    if (!t) return fail(std::move(t.error()));
    out.push_back(std::move(*t));
  }
  return out;
}

template <class Entry>
Result<std::vector<Entry>, RespError> to_text_pairs(Reply r) {
  std::vector<Entry> out;
  if (r.kind == ReplyKind::Nil) return out;
  // Servers send pairs nested or flat depending on the command and protocol version; both shapes
  // give the same entries.
  if (all_hold_two(r)) {
    out.reserve(r.items.size());
    for (auto& item : r.items) {
      auto a = take_text(item.items[0]);
      if (!a) return fail(std::move(a.error()));
      auto b = take_text(item.items[1]);
      if (!b) return fail(std::move(b.error()));
      out.push_back(Entry{std::move(*a), std::move(*b)});
    }
    return out;
  }
  if (r.kind != ReplyKind::Map && !is_list(r)) return fail(RespError::incompatible("Response type not vector compatible.", &r));
  if (r.items.size() % 2 != 0) return fail(RespError::incompatible("Array response of wrong dimension", &r));
  out.reserve(r.items.size() / 2);
  // A map keeps its keys and values in turn in items, so it is read like a flat list. The even
  // count tested above keeps i + 1 in range.
  for (std::size_t i = 0; i < r.items.size(); i += 2) {
    auto a = take_text(r.items[i]);
    if (!a) return fail(std::move(a.error()));
    auto b = take_text(r.items[i + 1]);
    if (!b) return fail(std::move(b.error()));
    out.push_back(Entry{std::move(*a), std::move(*b)});
  }
  return out;
}

// The template bodies are in this source file, so other files can link only to the types named
// here; a new entry type needs a line of its own, here and for TextPairSink below.
template Result<std::vector<RedisEntry>, RespError> to_text_pairs<RedisEntry>(Reply r);
template Result<std::vector<RedisZsetEntry>, RespError> to_text_pairs<RedisZsetEntry>(Reply r);

template <class Entry>
void TextPairSink<Entry>::expect(std::uint64_t elements) {
  // Names and values are counted separately: 10 elements make 5 entries.
  entries_.reserve(static_cast<std::size_t>(elements / 2));
}

template <class Entry>
void TextPairSink<Entry>::text(ReplyKind kind, std::string_view bytes) {
  // The fast path. A first text waits in key_ until the next one completes the entry: "a" then "1"
  // gives {a, 1}. Once the sink has switched to replies it never returns to this path, or the
  // order would be lost.
  if (!as_replies_ && kind == ReplyKind::Bulk && is_valid_utf8(bytes)) {
    if (!key_) {
      key_.emplace(bytes);
      return;
    }
    entries_.push_back(Entry{std::move(*key_), std::string(bytes)});
    key_.reset();
    // The sizes are in bytes, before and after this entry. For the first entry the former is 0,
    // which makes prefault_ahead start with the first stretch.
    prefault_ahead(entries_.data(), entries_.capacity() * sizeof(Entry), (entries_.size() - 1) * sizeof(Entry),
                   entries_.size() * sizeof(Entry));
    return;
  }
  // A text that is not bulk or not valid UTF-8 is kept as it came, for to_text_pairs to convert or
  // refuse at the end.
  keep_as_replies();
  Reply& r = replies_.emplace_back();
  r.kind = kind;
  r.text.assign(bytes);
}

template <class Entry>
void TextPairSink<Entry>::element(Reply value) {
  keep_as_replies();
  replies_.push_back(std::move(value));
}

// Switches to keeping plain replies, turning the entries made so far back into names and values in
// their original order. Further calls do nothing.
template <class Entry>
void TextPairSink<Entry>::keep_as_replies() {
  if (as_replies_) return;
  as_replies_ = true;
  // Two replies for each entry, plus room for a waiting key and the element that caused the
  // switch: 3 entries reserve 8.
  replies_.reserve(entries_.size() * 2 + 2);
  for (auto& e : entries_) {
    auto& [first, second] = e;
    replies_.push_back(Reply::bulk(std::move(first)));
    replies_.push_back(Reply::bulk(std::move(second)));
  }
  entries_ = {};
  // The waiting key arrived last, so it goes after the entries.
  if (key_) replies_.push_back(Reply::bulk(std::move(*key_)));
  key_.reset();
}

template <class Entry>
Result<std::vector<Entry>, RespError> TextPairSink<Entry>::finish(Reply top) {
  // Nothing streamed: an empty or scalar reply, whole as it is.
  if (!as_replies_ && !key_ && entries_.empty()) return to_text_pairs<Entry>(std::move(top));
  // A key without its value is the odd count that to_text_pairs names.
  if (key_) keep_as_replies();
  // Every element went the fast path, so the entries are complete and need no second conversion.
  if (!as_replies_) return std::move(entries_);
  // The reply gets its elements back under its own kind, so it is checked just like one that was
  // never streamed.
  top.items = std::move(replies_);
  return to_text_pairs<Entry>(std::move(top));
}

template class TextPairSink<RedisEntry>;
template class TextPairSink<RedisZsetEntry>;

// Reads a SCAN answer, the next cursor followed by the list of keys.
Result<std::pair<std::uint64_t, std::vector<std::string>>, RespError> to_scan_page(Reply r) {
  if (!holds_two(r)) return fail(not_two(r));
  auto cursor = to_unsigned(r.items[0]);
  if (!cursor) return fail(std::move(cursor.error()));
  std::vector<std::string> keys;
  Reply& list = r.items[1];
  if (list.kind != ReplyKind::Nil) {
    if (!is_list(list)) return fail(RespError::incompatible("Response type not vector compatible.", &list));
    keys.reserve(list.items.size());
    // Keys are taken as raw bytes without a UTF-8 check, because a Redis key may be binary; the
    // caller turns them into keys with key_from_bytes.
    for (auto& k : list.items) {
      if (k.kind != ReplyKind::Bulk && k.kind != ReplyKind::Simple)
        return fail(RespError::incompatible("Response type not vector compatible.", &k));
      keys.push_back(std::move(k.text));
    }
  }
  return std::make_pair(*cursor, std::move(keys));
}

// Like to_text_pairs, but leaves the values unconverted. CONFIG GET may answer with the flat list
// ["databases", "16"] or with a map; both give one pair.
Result<std::vector<std::pair<Reply, Reply>>, RespError> to_reply_pairs(Reply r) {
  std::vector<std::pair<Reply, Reply>> out;
  if (r.kind == ReplyKind::Nil) return out;
  if (r.kind == ReplyKind::Map) {
    for (std::size_t i = 0; i + 1 < r.items.size(); i += 2) out.emplace_back(std::move(r.items[i]), std::move(r.items[i + 1]));
    return out;
  }
  if (!is_list(r)) return fail(RespError::incompatible("Response type not vector compatible.", &r));
  // Tested before the flat reading, which would otherwise pair up neighbouring pairs.
  if (all_hold_two(r)) {
    for (auto& e : r.items) out.emplace_back(std::move(e.items[0]), std::move(e.items[1]));
    return out;
  }
  if (r.items.size() % 2 != 0) return fail(RespError::incompatible("Array response of wrong dimension", &r));
  for (std::size_t i = 0; i < r.items.size(); i += 2) out.emplace_back(std::move(r.items[i]), std::move(r.items[i + 1]));
  return out;
}

// Reads stream entries, each an id followed by its fields as alternating names and values. A
// malformed entry fails the whole stream.
Result<std::vector<RedisStream>, KvError> to_stream(Reply r) {
  std::vector<RedisStream> out;
  if (r.kind == ReplyKind::Nil) return out;
  if (!is_list(r)) return fail(redis_error(RespError::incompatible("Not a Array response", &r)));
  out.reserve(r.items.size());
  for (auto& entry : r.items) {
    // Has to come before items[0] and items[1] are used.
    if (!holds_two(entry)) return fail(redis_error(not_two(entry)));
    auto id = to_text(std::move(entry.items[0]));
    if (!id) return fail(redis_error(std::move(id.error())));
    RedisStream s{std::move(*id), {}};
    Reply& fields = entry.items[1];
    // Nil in place of the fields leaves an entry with an id and no fields.
    if (fields.kind != ReplyKind::Nil) {
      if ((!is_list(fields) && fields.kind != ReplyKind::Map) || fields.items.size() % 2 != 0)
        return fail(redis_error(RespError::incompatible("Array response of wrong dimension", &fields)));
      for (std::size_t i = 0; i < fields.items.size(); i += 2) {
        auto name = to_text(std::move(fields.items[i]));
        if (!name) return fail(redis_error(std::move(name.error())));
        // Names have to be text, but values go through the console's conversion. Its failure is
        // already a KvError, so it is passed on without redis_error.
        auto value = console_value_to_text(redis_value_to_text(std::move(fields.items[i + 1])));
        if (!value) return fail(std::move(value.error()));
        s.fields.push_back(RedisEntry{std::move(*name), std::move(*value)});
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace velmorine::kvdb::redis_convert
