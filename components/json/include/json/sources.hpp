// The three sources a typed record is read from. They accept the same forms
// and build the same error texts, and differ only where noted:
//
//   TextSource        JSON text through a TextReader: members in text order,
//                     repeated keys seen, every error with its position,
//                     surplus array elements are "trailing characters",
//                     names must be strings or {"name":null}.
//   ValueSource       a parsed command argument (objects sorted, each key
//                     once): surplus array elements are "invalid length N,
//                     expected fewer elements in array".
//   ContentSource     a held-back member (a value kept until its tag was
//                     known): surplus elements are "invalid length N,
//                     expected M elements in sequence", {"name":{}} is a
//                     name too, and a tag in array form may be a variant
//                     index.
//
// Readers of Schema<T> are written once against this interface:
//
//   src.string(exp)  src.boolean(exp)  src.number(exp, convert)
//   src.option(read_some)              src.unit(exp, allow_empty_map)
//   src.structure<T>(exp, visitor, allow_seq, allow_map)
//        visitor.map(Map&) / visitor.seq(Seq&)
//        Map: next_key(), value(read), skip(), hold()    Seq: has_next(), next(read)
//   src.enumeration(pick)   a plain enum name: "name" or {"name":null}
//   src.identifier(pick, pick_index)  a tag element of an array form
//   src.ignore()  src.value()  src.hold()
//
// A held-back value is read with ContentSource whatever the outer source.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <json/describe.hpp>
#include <json/error.hpp>
#include <json/expected.hpp>
#include <json/text_reader.hpp>
#include <json/value.hpp>

namespace velmorine::json {

// ---------------------------------------------------------------------------
// JSON text

class TextSource {
 public:
  static constexpr bool is_text = true;
  static constexpr bool is_content = false;

  explicit TextSource(TextReader& r) noexcept : r_(r) {}
  TextReader& reader() noexcept { return r_; }

  Result<std::string> string(const Expected& exp) {
    int c = r_.parse_whitespace();
    if (c < 0) return fail(r_.peek_error(Syntax::EofWhileParsingValue));
    if (c != '"') return fail(r_.peek_invalid_type(exp.text()));
    r_.eat();
    auto s = r_.parse_str();
    if (!s) return fail(s.error());
    return std::string(*s);
  }

  Result<bool> boolean(const Expected& exp) {
    int c = r_.parse_whitespace();
    if (c < 0) return fail(r_.peek_error(Syntax::EofWhileParsingValue));
    if (c == 't' || c == 'f') {
      r_.eat();
      if (auto ok = r_.parse_ident(c == 't' ? "rue" : "alse"); !ok) return fail(ok.error());
      return c == 't';
    }
    return fail(r_.peek_invalid_type(exp.text()));
  }

  // `convert` maps the Number to the wanted type or returns its error.
  template <class F>
  auto number(const Expected& exp, F&& convert) -> decltype(convert(std::declval<const Number&>())) {
    int c = r_.parse_whitespace();
    if (c < 0) return fail(r_.peek_error(Syntax::EofWhileParsingValue));
    Result<Number> n = Number{};
    if (c == '-') {
      r_.eat();
      n = r_.parse_number(false);
    } else if (c >= '0' && c <= '9') {
      n = r_.parse_number(true);
    } else {
      return fail(r_.peek_invalid_type(exp.text()));
    }
    if (!n) return fail(n.error());
    auto out = convert(*n);
    if (!out) return fail(r_.fix_position(std::move(out.error())));
    return out;
  }

  template <class F>
  auto option(F&& read_some) -> Result<std::optional<typename decltype(read_some(*this))::value_type>> {
    if (r_.parse_whitespace() == 'n') {
      r_.eat();
      if (auto ok = r_.parse_ident("ull"); !ok) return fail(ok.error());
      return std::nullopt;
    }
    auto v = read_some(*this);
    if (!v) return fail(std::move(v.error()));
    return std::optional(std::move(*v));
  }

  // null, and nothing else.
  Result<void> unit(const Expected& exp, bool /*allow_empty_map*/) {
    int c = r_.parse_whitespace();
    if (c < 0) return fail(r_.peek_error(Syntax::EofWhileParsingValue));
    if (c == 'n') {
      r_.eat();
      return r_.parse_ident("ull");
    }
    return fail(r_.peek_invalid_type(exp.text()));
  }

  class Map {
   public:
    static constexpr bool is_tree_map = false;
    explicit Map(TextSource& s) : s_(s) {}
    Result<std::optional<std::string_view>> next_key() {
      auto more = s_.r_.has_next_key(first_);
      if (!more) return fail(more.error());
      if (!*more) return std::optional<std::string_view>();
      auto key = s_.r_.parse_key();
      if (!key) return fail(key.error());
      return std::optional(*key);
    }
    template <class F>
    auto value(F&& read) -> decltype(read(std::declval<TextSource&>())) {
      if (auto ok = s_.r_.parse_object_colon(); !ok) return fail(ok.error());
      return read(s_);
    }
    Result<void> skip() {
      if (auto ok = s_.r_.parse_object_colon(); !ok) return ok;
      return s_.r_.ignore_value();
    }
    // The member's value as a tree in text order, repeated keys kept.
    Result<Value> hold() {
      if (auto ok = s_.r_.parse_object_colon(); !ok) return fail(ok.error());
      return s_.r_.parse_value(ObjectOrder::Text);
    }

   private:
    TextSource& s_;
    bool first_ = true;
  };

  class Seq {
   public:
    explicit Seq(TextSource& s) : s_(s) {}
    Result<bool> has_next() { return s_.r_.has_next_element(first_); }
    template <class F>
    auto next(F&& read) -> decltype(read(std::declval<TextSource&>())) {
      ++count_;
      return read(s_);
    }
    std::size_t count() const { return count_; }

   private:
    TextSource& s_;
    bool first_ = true;
    std::size_t count_ = 0;
  };

  // An object or an array read by `visitor`. Errors without a position get
  // the place where reading stopped once the container was closed (the
  // closing bracket of a short array, the brace after a missing field).
  template <class T, class V>
  Result<T> structure(const Expected& exp, V& visitor, bool allow_seq = true, bool allow_map = true) {
    int c = r_.parse_whitespace();
    if (c < 0) return fail(r_.peek_error(Syntax::EofWhileParsingValue));
    Result<T> ret = fail(Error{});
    if (c == '[' && allow_seq) {
      if (auto ok = r_.enter(); !ok) return fail(ok.error());
      r_.eat();
      Seq seq(*this);
      ret = visitor.seq(seq);
      r_.leave();
      auto end = r_.end_seq();
      if (ret && !end) return fail(end.error());
    } else if (c == '{' && allow_map) {
      if (auto ok = r_.enter(); !ok) return fail(ok.error());
      r_.eat();
      Map map(*this);
      ret = visitor.map(map);
      r_.leave();
      auto end = r_.end_map();
      if (ret && !end) return fail(end.error());
    } else {
      return fail(r_.peek_invalid_type(exp.text()));
    }
    if (!ret) return fail(r_.fix_position(std::move(ret.error())));
    return ret;
  }

  // A plain enum name: "name", or {"name":null}. `pick(name)` returns the
  // variant or the unknown-variant error.
  template <class F>
  auto enumeration(F&& pick) -> decltype(pick(std::string_view())) {
    int c = r_.parse_whitespace();
    if (c == '"') {
      r_.eat();
      auto s = r_.parse_str();
      if (!s) return fail(s.error());
      auto v = pick(*s);
      if (!v) return fail(r_.fix_position(std::move(v.error())));
      return v;
    }
    if (c != '{') return fail(r_.peek_error(c < 0 ? Syntax::EofWhileParsingValue : Syntax::ExpectedSomeValue));
    if (auto ok = r_.enter(); !ok) return fail(ok.error());
    r_.eat();
    auto v = [&]() -> decltype(pick(std::string_view())) {
      int k = r_.parse_whitespace();
      if (k < 0) return fail(r_.peek_error(Syntax::EofWhileParsingValue));
      if (k != '"') return fail(r_.peek_invalid_type("variant identifier"));
      r_.eat();
      auto s = r_.parse_str();
      if (!s) return fail(s.error());
      auto picked = pick(*s);
      if (!picked) return fail(r_.fix_position(std::move(picked.error())));
      if (auto ok = r_.parse_object_colon(); !ok) return fail(ok.error());
      if (auto ok = unit("unit", false); !ok) return fail(r_.fix_position(std::move(ok.error())));
      return picked;
    }();
    r_.leave();
    if (!v) return v;
    int e = r_.parse_whitespace();
    if (e == '}') {
      r_.eat();
      return v;
    }
    return fail(r_.error(e < 0 ? Syntax::EofWhileParsingObject : Syntax::ExpectedSomeValue));
  }

  // The tag element of an array form: a string only.
  template <class F, class G>
  auto identifier(F&& pick, G&& /*pick_index*/) -> decltype(pick(std::string_view())) {
    int c = r_.parse_whitespace();
    if (c < 0) return fail(r_.peek_error(Syntax::EofWhileParsingValue));
    if (c != '"') return fail(r_.peek_invalid_type("variant identifier"));
    r_.eat();
    auto s = r_.parse_str();
    if (!s) return fail(s.error());
    auto v = pick(*s);
    if (!v) return fail(r_.fix_position(std::move(v.error())));
    return v;
  }

  Result<void> ignore() { return r_.ignore_value(); }
  // A free-form value: objects sorted, the last of repeated keys kept.
  Result<Value> value() { return r_.parse_value(ObjectOrder::Sorted); }
  // The next value held back as a tree in text order.
  Result<Value> hold() { return r_.parse_value(ObjectOrder::Text); }

 private:
  TextReader& r_;
};

// ---------------------------------------------------------------------------
// Parsed values

template <bool Content>
class TreeSource {
 public:
  static constexpr bool is_text = false;
  static constexpr bool is_content = Content;

  explicit TreeSource(const Value& v) noexcept : v_(&v) {}
  const Value& current() const noexcept { return *v_; }

  Result<std::string> string(const Expected& exp) {
    if (!v_->is_string()) return fail(invalid_type(describe(*v_), exp.text()));
    return v_->as_string();
  }

  Result<bool> boolean(const Expected& exp) {
    if (!v_->is_bool()) return fail(invalid_type(describe(*v_), exp.text()));
    return v_->as_bool();
  }

  template <class F>
  auto number(const Expected& exp, F&& convert) -> decltype(convert(std::declval<const Number&>())) {
    Number n;
    switch (v_->kind()) {
      case Kind::Unsigned: n.kind = Kind::Unsigned; n.u = v_->as_unsigned(); break;
      case Kind::Negative: n.kind = Kind::Negative; n.i = v_->as_negative(); break;
      case Kind::Float: n.kind = Kind::Float; n.d = v_->as_float(); break;
      default: return fail(invalid_type(describe(*v_), exp.text()));
    }
    return convert(n);
  }

  template <class F>
  auto option(F&& read_some) -> Result<std::optional<typename decltype(read_some(*this))::value_type>> {
    if (v_->is_null()) return std::nullopt;
    auto v = read_some(*this);
    if (!v) return fail(std::move(v.error()));
    return std::optional(std::move(*v));
  }

  Result<void> unit(const Expected& exp, bool allow_empty_map) {
    if (v_->is_null()) return {};
    if (Content && allow_empty_map && v_->is_object() && v_->as_object().empty()) return {};
    return fail(invalid_type(describe(*v_), exp.text()));
  }

  class Map {
   public:
    static constexpr bool is_tree_map = true;
    explicit Map(const Object& o) : o_(o) {}
    Result<std::optional<std::string_view>> next_key() {
      std::size_t next = at_ == npos ? 0 : at_ + 1;
      if (next >= o_.size()) {
        at_ = o_.size();
        return std::optional<std::string_view>();
      }
      at_ = next;
      return std::optional<std::string_view>(o_[at_].key);
    }
    template <class F>
    auto value(F&& read) -> decltype(read(std::declval<TreeSource&>())) {
      TreeSource child(o_[at_].value);
      return read(child);
    }
    Result<void> skip() { return {}; }
    Result<Value> hold() { return o_[at_].value; }
    const Value& held() const { return o_[at_].value; }

   private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    const Object& o_;
    std::size_t at_ = npos;
  };

  class Seq {
   public:
    explicit Seq(const Array& a) : a_(a) {}
    Result<bool> has_next() { return next_ < a_.size(); }
    template <class F>
    auto next(F&& read) -> decltype(read(std::declval<TreeSource&>())) {
      TreeSource child(a_[next_++]);
      return read(child);
    }
    std::size_t count() const { return next_; }
    std::size_t size() const { return a_.size(); }

   private:
    const Array& a_;
    std::size_t next_ = 0;
  };

  template <class T, class V>
  Result<T> structure(const Expected& exp, V& visitor, bool allow_seq = true, bool allow_map = true) {
    if (v_->is_array() && allow_seq) {
      Seq seq(v_->as_array());
      Result<T> ret = visitor.seq(seq);
      if (ret && seq.count() < seq.size()) {
        if constexpr (Content)
          return fail(invalid_length(seq.size(), elements_in_sequence(seq.count())));
        else
          return fail(invalid_length(seq.size(), "fewer elements in array"));
      }
      return ret;
    }
    if (v_->is_object() && allow_map) {
      Map map(v_->as_object());
      return visitor.map(map);
    }
    return fail(invalid_type(describe(*v_), exp.text()));
  }

  template <class F>
  auto enumeration(F&& pick) -> decltype(pick(std::string_view())) {
    if (v_->is_string()) return pick(v_->as_string());
    if (v_->is_object()) {
      const Object& o = v_->as_object();
      if (o.size() != 1) return fail(invalid_value("map", "map with a single key"));
      auto picked = pick(o[0].key);
      if (!picked) return picked;
      TreeSource inner(o[0].value);
      if (auto ok = inner.unit("unit", true); !ok) return fail(std::move(ok.error()));
      return picked;
    }
    return fail(invalid_type(describe(*v_), "string or map"));
  }

  // A held-back tag element may also be the variant's position.
  template <class F, class G>
  auto identifier(F&& pick, G&& pick_index) -> decltype(pick(std::string_view())) {
    if (v_->is_string()) return pick(v_->as_string());
    if constexpr (Content) {
      if (v_->is_unsigned()) return pick_index(v_->as_unsigned());
    }
    return fail(invalid_type(describe(*v_), "variant identifier"));
  }

  Result<void> ignore() { return {}; }
  // A free-form value: objects sorted, the last of repeated keys kept (an
  // argument value keeps its repeats for the records read from it).
  Result<Value> value() {
    Value copy = *v_;
    sort_members_deep(copy);
    return copy;
  }
  Result<Value> hold() { return *v_; }

 private:
  const Value* v_;
};

using ValueSource = TreeSource<false>;
using ContentSource = TreeSource<true>;

}  // namespace velmorine::json
