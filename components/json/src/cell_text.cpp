/*
 * Turns cell text into indented JSON, either from a parsed value or straight from the text, so
 * that numbers and strings keep the spelling they came with. For the second case a recursive
 * reader drives TextReader, stores slices of the text as string values and hands the finished tree
 * to write_pretty_literal. Those slices already carry their quotes, so they must not go through
 * write_pretty, which would quote them again. A separate helper narrows a JSON array of small
 * integers to bytes.
 */
#include <json/cell_text.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>

#include "write_literal.hpp"

#include <algorithm>
#include <utility>

namespace velmorine::json {
namespace {

// Containers may nest this deep (one more than a parsed value may): a jsonb
// cell's nesting is the server's.
constexpr int kLiteralDepth = 128;

// Reads one value whose scalars become strings holding their text as written
// and whose keys hold their quoted text; members sorted by decoded key.
class LiteralReader {
 public:
  explicit LiteralReader(std::string_view text) : r_(text) {}

  // Only whitespace may follow the value; other text fails the call even though the tree is
  // complete by then.
  Result<Value> document() {
    auto v = value(0);
    if (!v) return v;
    if (auto e = r_.end(); !e) return fail(e.error());
    return v;
  }

 private:
  // Ends at the current read position, so it must be taken right after the token, before more
  // whitespace is skipped.
  std::string_view since(std::size_t start) const { return r_.text().substr(start, r_.index() - start); }

  Result<Value> value(int depth) {
    const int c = r_.parse_whitespace();
    // Taken after the whitespace, so the slice begins at the token's first byte.
    const std::size_t start = r_.index();
    switch (c) {
      case -1: return fail(r_.peek_error(Syntax::EofWhileParsingValue));
      case 'n':
      case 't':
      case 'f': {
        r_.eat();
        if (auto ok = r_.parse_ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse"); !ok) return fail(ok.error());
        return Value(since(start));
      }
      case '"': {
        r_.eat();
        if (auto s = r_.parse_str(); !s) return fail(s.error());
        return Value(since(start));
      }
      case '[':
      case '{':
        // The outermost container is checked at depth 0 and its children at depth 1, so the 128th
        // nested container (depth 127) is accepted and the 129th is refused.
        if (depth >= kLiteralDepth) return fail(r_.peek_error(Syntax::RecursionLimitExceeded));
        r_.eat();
        return c == '[' ? array(depth + 1) : object(depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          // The grammar only: the digits are kept, never converted.
          if (auto ok = r_.ignore_value(); !ok) return fail(ok.error());
          return Value(since(start));
        }
        return fail(r_.peek_error(Syntax::ExpectedSomeValue));
    }
  }

  Result<Value> array(int depth) {
    Array items;
    bool first = true;
    for (;;) {
      auto more = r_.has_next_element(first);
      if (!more) return fail(more.error());
      if (!*more) break;
      auto item = value(depth);
      if (!item) return item;
      items.push_back(std::move(*item));
    }
    if (auto ok = r_.end_seq(); !ok) return fail(ok.error());
    return Value(std::move(items));
  }

  Result<Value> object(int depth) {
    struct Entry {
      std::string decoded;
      Member member;  // key: the quoted text
    };
    std::vector<Entry> entries;
    bool first = true;
    for (;;) {
      auto more = r_.has_next_key(first);
      if (!more) return fail(more.error());
      if (!*more) break;
      const std::size_t start = r_.index();
      auto key = r_.parse_key();
      if (!key) return fail(key.error());
      // Copied at once: a key with escapes is decoded in the reader's scratch buffer, which the
      // next string read overwrites.
      std::string decoded(*key);
      std::string quoted(since(start));
      if (auto colon = r_.parse_object_colon(); !colon) return fail(colon.error());
      auto v = value(depth);
      if (!v) return v;
      entries.push_back({std::move(decoded), Member{std::move(quoted), std::move(*v)}});
    }
    if (auto ok = r_.end_map(); !ok) return fail(ok.error());
    // As sort_members orders a parsed object: of repeated keys the last wins.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.decoded < b.decoded; });
    Object members;
    members.reserve(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (k + 1 < entries.size() && entries[k + 1].decoded == entries[k].decoded) continue;
      members.push_back(std::move(entries[k].member));
    }
    return Value(std::move(members));
  }

  TextReader r_;
};

}  // namespace

std::string pretty_cell_text(Value value) {
  std::string out;
  write_pretty(out, value);
  return out;
}

Result<std::string> pretty_cell_text_as_written(std::string_view text) {
  auto doc = LiteralReader(text).document();
  if (!doc) return fail(doc.error());
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  write_pretty_literal(out, *doc);
  return out;
}

std::optional<std::vector<std::uint8_t>> bytes_from_json_array(const Array& elements) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(elements.size());
  for (const Value& e : elements) {
    // One unsuitable element rejects the whole array: 256, -1 and 1.0 all give nullopt, the last
    // because it is a float. An empty array gives an empty vector instead.
    if (!e.is_unsigned() || e.as_unsigned() > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(e.as_unsigned()));
  }
  return bytes;
}

}  // namespace velmorine::json
