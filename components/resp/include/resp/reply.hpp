// One decoded reply of a Redis server, in either protocol version.
//
// The tree mirrors the wire: aggregates own their elements in the order the
// server sent them. A map or attribute keeps its pairs flattened (key, value,
// key, value, ...); an attribute's annotated reply follows its pairs as the
// last element. A verbatim string keeps "fmt:text" as sent, a push its kind
// as the first element.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::resp {

enum class ReplyKind : std::uint8_t {
  Nil,
  Int,
  Bulk,
  Array,
  Simple,
  Okay,  // the status OK, which callers treat as "done"
  Map,
  Attribute,
  Set,
  Double,
  Boolean,
  Verbatim,
  BigNumber,
  Push,
  Error,  // a nested or top-level error reply; `text` holds its line
};

struct Reply {
  ReplyKind kind = ReplyKind::Nil;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0;
  std::string text;  // Bulk, Simple, Verbatim, BigNumber, Error
  std::vector<Reply> items;

  bool is_error() const { return kind == ReplyKind::Error; }
  bool is_aggregate() const {
    return kind == ReplyKind::Array || kind == ReplyKind::Map || kind == ReplyKind::Attribute ||
           kind == ReplyKind::Set || kind == ReplyKind::Push;
  }
  // Verbatim strings: the three-letter format and the text after "fmt:".
  std::string_view verbatim_format() const;
  std::string_view verbatim_text() const;

  static Reply nil() { return Reply{}; }
  static Reply bulk(std::string s) {
    Reply r;
    r.kind = ReplyKind::Bulk;
    r.text = std::move(s);
    return r;
  }
  static Reply simple(std::string s) {
    Reply r;
    r.kind = s == "OK" ? ReplyKind::Okay : ReplyKind::Simple;
    r.text = std::move(s);
    return r;
  }
  static Reply int_reply(std::int64_t v) {
    Reply r;
    r.kind = ReplyKind::Int;
    r.integer = v;
    return r;
  }
  static Reply error(std::string line) {
    Reply r;
    r.kind = ReplyKind::Error;
    r.text = std::move(line);
    return r;
  }
  static Reply aggregate(ReplyKind kind, std::vector<Reply> items) {
    Reply r;
    r.kind = kind;
    r.items = std::move(items);
    return r;
  }
};

// The error line split at its first blank: the code and the detail (empty
// when the line has no blank).
std::string_view error_code(std::string_view line);
std::string_view error_detail(std::string_view line);
bool error_has_detail(std::string_view line);

}  // namespace velmorine::resp
