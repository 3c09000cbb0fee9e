// Records: a struct read and written through a short table of its fields.
//
//   struct SqliteConfig {
//     std::string path;
//     bool readonly = false;
//     std::optional<std::string> initial;
//   };
//
//   template <>
//   struct velmorine::json::Schema<SqliteConfig> : velmorine::json::Record<SqliteConfig> {
//     static constexpr std::string_view name = "SqliteConfig";
//     static constexpr auto fields = std::tuple{
//         json::field("path", &SqliteConfig::path),          // required
//         json::field("readonly", &SqliteConfig::readonly),  // required
//         json::field("initial", &SqliteConfig::initial),    // optional: std::optional
//     };
//   };
//
//   json::from_json<SqliteConfig>(text);      // stored text, errors with positions
//   json::from_value<SqliteConfig>(value);    // a parsed command argument
//   json::to_json(config);  // {"path":"a.db","readonly":false,"initial":null}
//
// Declare a Schema at global scope (as above) or inside namespace
// velmorine::json; inside it `json::field`, `field`, `Record` all resolve.
//
// Presence: a std::optional member is optional (absent or null is none), a
// json::Value member absent is null, every other member is required unless
// marked .defaulted() (absent keeps the member's initializer:
// `bool readonly = false;`). Field options chain:
//   json::field("readonly", &DuckDbConfig::readonly).defaulted()
//   json::field("user", &X::user).alias("username")    // second key read
//   json::field("note", &X::note).omit_if_none()       // not written when none
//   json::field("limit", &X::limit).describe_as("usize")  // "expected usize" in errors
// A record may also declare `static constexpr bool deny_unknown_fields = true;`.
//
// Reading follows the record rules: an object by key (unknown keys skipped,
// a repeated key "duplicate field `k`", then the first absent required field
// in declaration order "missing field `k`"), or an array by position ("invalid
// length i, expected struct Name with N elements" when it ends before a field
// without default; surplus elements as the source says); any other value
// "invalid type: ..., expected struct Name". Writing emits every field in
// declaration order, none as null, as compact JSON.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <json/schema.hpp>

namespace velmorine::json {

enum class Presence : std::uint8_t { Auto, Defaulted };

template <class T, class M>
struct Field {
  using Record = T;
  using Member = M;
  std::string_view key;
  M T::*member;
  Presence presence = Presence::Auto;
  std::array<std::string_view, 3> aliases{};
  std::uint8_t alias_count = 0;
  bool skip_none = false;
  std::string_view description{};

  // Absent: the member keeps its default member initializer.
  constexpr Field defaulted() const {
    Field f = *this;
    f.presence = Presence::Defaulted;
    return f;
  }
  // A second key that reads the same field.
  constexpr Field alias(std::string_view other) const {
    Field f = *this;
    f.aliases[f.alias_count++] = other;
    return f;
  }
  // Not written when the member is none.
  constexpr Field omit_if_none() const {
    Field f = *this;
    f.skip_none = true;
    return f;
  }
  // The wanted type as errors name it, for a scalar whose C++ type does not
  // say it: json::field("limit", &X::limit).describe_as("usize").
  constexpr Field describe_as(std::string_view text) const {
    Field f = *this;
    f.description = text;
    return f;
  }
  constexpr bool matches(std::string_view k) const {
    if (k == key) return true;
    for (std::uint8_t i = 0; i < alias_count; ++i)
      if (k == aliases[i]) return true;
    return false;
  }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
  return Field<T, M>{key, member};
}

namespace detail {

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Schema<T>::fields)>>;

template <class T, std::size_t... I>
int field_index(std::string_view key, std::index_sequence<I...>) {
  int found = -1;
  (void)key;  // unused by a record without fields
  (void)((std::get<I>(Schema<T>::fields).matches(key) ? (found = static_cast<int>(I), true) : false) || ...);
  return found;
}

template <class T, std::size_t... I>
std::string_view field_key(std::size_t idx, std::index_sequence<I...>) {
  std::string_view k;
  (void)((idx == I ? (k = std::get<I>(Schema<T>::fields).key, true) : false) || ...);
  return k;
}

template <class T, class F, class Src>
Result<void> read_member(const F& f, Src& src, T& out) {
  using M = typename F::Member;
  auto v = [&] {
    if constexpr (requires { Schema<M>::read_described(src, f.description); }) {
      if (!f.description.empty()) return Schema<M>::read_described(src, f.description);
    }
    return Schema<M>::read(src);
  }();
  if (!v) return fail(std::move(v.error()));
  out.*(f.member) = std::move(*v);
  return {};
}

template <class T, class Src, std::size_t... I>
Result<void> read_field(std::size_t idx, Src& src, T& out, std::index_sequence<I...>) {
  Result<void> r;
  (void)((idx == I ? (r = read_member(std::get<I>(Schema<T>::fields), src, out), true) : false) || ...);
  return r;
}

// After the last member: the first absent required field fails; optional
// ones become none, defaulted ones keep their initializer.
template <class T, std::size_t... I>
Result<void> settle_absent(const std::array<bool, sizeof...(I)>& seen, T& out, std::index_sequence<I...>) {
  Result<void> r;
  auto one = [&](const auto& f, bool was_seen) {
    using M = typename std::remove_cvref_t<decltype(f)>::Member;
    if (was_seen || f.presence == Presence::Defaulted) return true;
    if (auto m = missing_value<M>()) {
      out.*(f.member) = std::move(*m);
      return true;
    }
    r = fail(missing_field(f.key));
    return false;
  };
  (void)one;
  (void)seen;
  (void)out;
  (void)(one(std::get<I>(Schema<T>::fields), seen[I]) && ...);
  return r;
}

template <class T, std::size_t... I>
bool is_defaulted(std::size_t idx, std::index_sequence<I...>) {
  bool d = false;
  (void)((idx == I ? (d = std::get<I>(Schema<T>::fields).presence == Presence::Defaulted, true) : false) || ...);
  return d;
}

template <class T, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> field_keys(std::index_sequence<I...>) {
  return {std::get<I>(Schema<T>::fields).key...};
}

// Reads the fields of T from an object or, when `length` is given, an array.
template <class T>
struct RecordVisitor {
  static constexpr std::size_t N = field_count<T>;
  using Indices = std::make_index_sequence<N>;
  Expected length;  // the array-form description

  template <class Map>
  Result<T> map(Map& map) {
    T out{};
    std::array<bool, N> seen{};
    for (;;) {
      auto key = map.next_key();
      if (!key) return fail(std::move(key.error()));
      if (!*key) break;
      int idx = field_index<T>(**key, Indices{});
      if (idx < 0) {
        if constexpr (requires { Schema<T>::deny_unknown_fields; }) {
          if (Schema<T>::deny_unknown_fields) {
            static constexpr auto keys = field_keys<T>(Indices{});
            return fail(unknown_field(**key, keys));
          }
        }
        if (auto ok = map.skip(); !ok) return fail(std::move(ok.error()));
        continue;
      }
      if (seen[idx]) return fail(duplicate_field(field_key<T>(static_cast<std::size_t>(idx), Indices{})));
      auto r = map.value([&](auto& s) { return read_field(static_cast<std::size_t>(idx), s, out, Indices{}); });
      if (!r) return fail(std::move(r.error()));
      seen[idx] = true;
    }
    if (auto r = settle_absent(seen, out, Indices{}); !r) return fail(std::move(r.error()));
    return out;
  }

  template <class Seq>
  Result<T> seq(Seq& seq) {
    T out{};
    for (std::size_t i = 0; i < N; ++i) {
      auto more = seq.has_next();
      if (!more) return fail(std::move(more.error()));
      if (!*more) {
        if (is_defaulted<T>(i, Indices{})) continue;
        return fail(invalid_length(i, length.text()));
      }
      auto r = seq.next([&](auto& s) { return read_field(i, s, out, Indices{}); });
      if (!r) return fail(std::move(r.error()));
    }
    return out;
  }
};

template <class T>
void write_fields(std::string& out, const T& v) {
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using M = typename std::remove_cvref_t<decltype(fd)>::Member;
          const M& m = v.*(fd.member);
          if constexpr (requires { m.has_value(); }) {
            if (fd.skip_none && !m.has_value()) return;
          }
          if (!first) out.push_back(',');
          first = false;
          append_string(out, fd.key);
          out.push_back(':');
          Schema<M>::write(out, m);
        };
        (void)one;
        (one(f), ...);
      },
      Schema<T>::fields);
  out.push_back('}');
}

}  // namespace detail

// Reads the fields of record T with a description of one's own: the struct
// variants of enums use this ("struct variant E::V", objects only).
template <class T, class Src>
Result<T> read_fields(Src& src, const Expected& shape, const Expected& length, bool allow_array) {
  detail::RecordVisitor<T> visitor{length};
  return src.template structure<T>(shape, visitor, allow_array, true);
}

// Base of a record's Schema: the Schema provides `name` and `fields`.
template <class T>
struct Record {
  template <class Src>
  static Result<T> read(Src& src) {
    constexpr std::size_t n = detail::field_count<T>;
    static const std::string length =
        n == 0 ? std::string() : " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
    return read_fields<T>(src, Expected("struct ", Schema<T>::name), Expected("struct ", Schema<T>::name, length), true);
  }
  static void write(std::string& out, const T& v) { detail::write_fields(out, v); }
};

}  // namespace velmorine::json
