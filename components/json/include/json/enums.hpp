// Enums: plain (a name), adjacently tagged ({"type": tag, "options": payload})
// and internally tagged ({"type": tag, ...payload fields}).
//
// Plain enum, written as its name:
//
//   enum class HttpProtocol { Http, Https };
//   template <>
//   struct velmorine::json::Schema<HttpProtocol> : velmorine::json::PlainEnum<HttpProtocol> {
//     static constexpr json::Name<HttpProtocol> names[] = {{"http", HttpProtocol::Http},
//                                                          {"https", HttpProtocol::Https}};
//     // optional: every unknown name reads as this variant instead of failing
//     // static constexpr HttpProtocol other = HttpProtocol::Http;
//   };
//
// A name marked json::alias is read but never written: {"file", X::LibSQL, json::alias}.
//
// Adjacently tagged enum over a std::variant (or a type derived from one with
// `using variant::variant;`); the i-th declared variant is the i-th
// alternative, so two variants may hold the same payload type:
//
//   struct TrinoPassword { std::string username; std::string password; };  // a Record
//   struct TrinoJwt { std::string token; };                                // a Record
//   struct TrinoNoAuth {};
//   using TrinoAuth = std::variant<TrinoNoAuth, TrinoPassword, TrinoJwt>;
//
//   template <>
//   struct velmorine::json::Schema<TrinoAuth> : velmorine::json::TaggedEnum<TrinoAuth> {
//     static constexpr std::string_view name = "TrinoAuth";
//     static constexpr auto variants = std::tuple{
//         json::unit_variant("none", "None"),                       // {"type":"none"}
//         json::struct_variant<TrinoPassword>("password", "Password"),
//         json::struct_variant<TrinoJwt>("jwt", "Jwt"),
//     };
//     // optional: static constexpr std::string_view tag = "type", content = "options";
//     // optional: static constexpr bool text_tag_is_identifier = true;  // JSON text: tag string only
//   };
//
// struct_variant<P>: P's fields, read from an object only, described as
// "struct variant TrinoAuth::Password". newtype_variant<P>: the payload is
// read by Schema<P> with its own description. unit_variant: no payload
// ("options" absent or null). `.alias("LibSQL")` adds a name; the accepted
// names of one variant are listed in byte order in "unknown variant" texts.
//
// An enum type that wraps its variant instead of being one declares how to
// reach it:
//   using variant_type = ConnectionOptions;
//   static const variant_type& variant_of(const ConnectionConfig& c) { return c.options; }
//   static ConnectionConfig from_variant(variant_type v) { return ConnectionConfig(std::move(v)); }
//
// Internally tagged enums (InternalEnum) take the same variants; the payload
// fields stand beside the tag.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <json/record.hpp>
#include <json/schema.hpp>

namespace velmorine::json {

// ---------------------------------------------------------------------------
// Plain enums

struct AliasTag {};
inline constexpr AliasTag alias{};

template <class E>
struct Name {
  std::string_view text;
  E value;
  bool is_alias = false;
  constexpr Name(std::string_view t, E v) : text(t), value(v) {}
  constexpr Name(std::string_view t, E v, AliasTag) : text(t), value(v), is_alias(true) {}
};

template <class E>
struct PlainEnum {
  static std::span<const std::string_view> accepted() {
    static const std::vector<std::string_view> list = [] {
      std::vector<std::string_view> l;
      for (const auto& n : Schema<E>::names) l.push_back(n.text);
      return l;
    }();
    return list;
  }
  static Result<E> pick(std::string_view name) {
    for (const auto& n : Schema<E>::names)
      if (n.text == name) return n.value;
    if constexpr (requires { Schema<E>::other; }) {
      return Schema<E>::other;
    } else {
      return fail(unknown_variant(name, accepted()));
    }
  }
  template <class Src>
  static Result<E> read(Src& src) {
    return src.enumeration([](std::string_view name) { return pick(name); });
  }
  static std::string_view name_of(E v) {
    for (const auto& n : Schema<E>::names)
      if (!n.is_alias && n.value == v) return n.text;
    return {};
  }
  static void write(std::string& out, E v) { append_string(out, name_of(v)); }
};

// ---------------------------------------------------------------------------
// Variants of tagged enums

enum class PayloadKind : std::uint8_t { Unit, Newtype, Struct };

template <class P, PayloadKind K>
struct Variant {
  using Payload = P;
  static constexpr PayloadKind kind = K;
  std::string_view tag;   // the JSON text
  std::string_view name;  // the internal name of descriptions
  std::array<std::string_view, 3> aliases{};
  std::uint8_t alias_count = 0;

  constexpr Variant alias(std::string_view other) const {
    Variant v = *this;
    v.aliases[v.alias_count++] = other;
    return v;
  }
  constexpr bool matches(std::string_view t) const {
    if (t == tag) return true;
    for (std::uint8_t i = 0; i < alias_count; ++i)
      if (t == aliases[i]) return true;
    return false;
  }
};

struct NoPayload {};

constexpr Variant<NoPayload, PayloadKind::Unit> unit_variant(std::string_view tag, std::string_view name) {
  return {tag, name};
}
template <class P>
constexpr Variant<P, PayloadKind::Newtype> newtype_variant(std::string_view tag, std::string_view name) {
  return {tag, name};
}
template <class P>
constexpr Variant<P, PayloadKind::Struct> struct_variant(std::string_view tag, std::string_view name) {
  return {tag, name};
}

namespace detail {

template <class... Ts>
std::variant<Ts...>& variant_base(std::variant<Ts...>& v) {
  return v;
}
template <class... Ts>
const std::variant<Ts...>& variant_base(const std::variant<Ts...>& v) {
  return v;
}

template <class E>
constexpr std::size_t variant_count = std::tuple_size_v<std::remove_cvref_t<decltype(Schema<E>::variants)>>;

template <class E>
constexpr std::string_view tag_key() {
  if constexpr (requires { Schema<E>::tag; })
    return Schema<E>::tag;
  else
    return "type";
}
template <class E>
constexpr std::string_view content_key() {
  if constexpr (requires { Schema<E>::content; })
    return Schema<E>::content;
  else
    return "options";
}

template <class E>
constexpr bool text_tag_is_identifier() {
  if constexpr (requires { Schema<E>::text_tag_is_identifier; })
    return Schema<E>::text_tag_is_identifier;
  else
    return false;
}

// Every accepted name in variant order; one variant's names in byte order.
template <class E>
std::span<const std::string_view> variant_names() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> all;
    std::apply(
        [&](const auto&... v) {
          auto one = [&](const auto& var) {
            std::vector<std::string_view> names{var.tag};
            for (std::uint8_t i = 0; i < var.alias_count; ++i) names.push_back(var.aliases[i]);
            std::sort(names.begin(), names.end());
            all.insert(all.end(), names.begin(), names.end());
          };
          (one(v), ...);
        },
        Schema<E>::variants);
    return all;
  }();
  return list;
}

template <class E>
Result<std::size_t> pick_variant(std::string_view name) {
  std::size_t found = variant_count<E>;
  std::size_t i = 0;
  std::apply([&](const auto&... v) { (void)(((v.matches(name) ? (found = i, true) : (++i, false))) || ...); },
             Schema<E>::variants);
  if (found == variant_count<E>) return fail(unknown_variant(name, variant_names<E>()));
  return found;
}

template <class E>
Result<std::size_t> pick_variant_index(uint64_t index) {
  constexpr std::size_t n = variant_count<E>;
  if (index >= n)
    return fail(invalid_value(describe_unsigned(index), "variant index 0 <= i < " + std::to_string(n)));
  return static_cast<std::size_t>(index);
}

template <class E, std::size_t... I>
bool is_unit_variant(std::size_t idx, std::index_sequence<I...>) {
  bool unit = false;
  (void)((idx == I ? (unit = std::tuple_element_t<I, std::remove_cvref_t<decltype(Schema<E>::variants)>>::kind ==
                             PayloadKind::Unit,
                      true)
                   : false) ||
         ...);
  return unit;
}

// Builds E holding alternative I. A Schema whose E wraps its variant (a
// struct with a variant member) provides `variant_type`, `from_variant` and
// `variant_of`.
template <class E, std::size_t I, class... A>
E make_enum(A&&... a) {
  if constexpr (requires { Schema<E>::from_variant; })
    return Schema<E>::from_variant(typename Schema<E>::variant_type(std::in_place_index<I>, std::forward<A>(a)...));
  else
    return E(std::in_place_index<I>, std::forward<A>(a)...);
}

template <class E>
const auto& variant_of(const E& e) {
  if constexpr (requires { Schema<E>::variant_of(e); })
    return Schema<E>::variant_of(e);
  else
    return variant_base(e);
}

template <class E, std::size_t I>
E make_unit() {
  return make_enum<E, I>();
}

// Reads the payload of variant I from `src`; `shape_prefix` is "struct
// variant " for adjacently tagged payloads.
template <class E, std::size_t I, class Src>
Result<E> read_payload_at(Src& src, bool internal) {
  const auto& var = std::get<I>(Schema<E>::variants);
  using V = std::remove_cvref_t<decltype(var)>;
  if constexpr (V::kind == PayloadKind::Unit) {
    if (internal) return make_unit<E, I>();  // nothing beside the tag is looked at
    if (auto ok = src.unit(Expected("unit variant ", Schema<E>::name, "::", var.name), false); !ok)
      return fail(std::move(ok.error()));
    return make_unit<E, I>();
  } else if constexpr (V::kind == PayloadKind::Newtype) {
    auto p = Schema<typename V::Payload>::read(src);
    if (!p) return fail(std::move(p.error()));
    return make_enum<E, I>(std::move(*p));
  } else {
    Result<typename V::Payload> p =
        internal ? read_fields<typename V::Payload>(src, Expected("struct variant ", Schema<E>::name, "::", var.name),
                                                    Expected("struct variant ", Schema<E>::name, "::", var.name,
                                                             " with 1 element"),
                                                    true)
                 : read_fields<typename V::Payload>(src, Expected("struct variant ", Schema<E>::name, "::", var.name),
                                                    Expected(""), false);
    if (!p) return fail(std::move(p.error()));
    return make_enum<E, I>(std::move(*p));
  }
}

template <class E, class Src, std::size_t... I>
Result<E> read_payload(std::size_t idx, Src& src, bool internal, std::index_sequence<I...>) {
  Result<E> r = fail(Error{});
  (void)((idx == I ? (r = read_payload_at<E, I>(src, internal), true) : false) || ...);
  return r;
}

template <class E>
struct TaggedVisitor {
  static constexpr std::size_t N = variant_count<E>;
  using Indices = std::make_index_sequence<N>;
  enum class Key { Tag, Content, End };

  template <class Map>
  static Result<Key> next_relevant(Map& map) {
    for (;;) {
      auto key = map.next_key();
      if (!key) return fail(std::move(key.error()));
      if (!*key) return Key::End;
      if (**key == tag_key<E>()) return Key::Tag;
      if (**key == content_key<E>()) return Key::Content;
      if (auto ok = map.skip(); !ok) return fail(std::move(ok.error()));
    }
  }

  // The tag as a plain enum name ("name" or {"name":null}); a Schema that
  // declares `text_tag_is_identifier = true` takes only a string in JSON text.
  template <class Map>
  static Result<std::size_t> read_tag(Map& map) {
    return map.value([](auto& s) -> Result<std::size_t> {
      auto pick = [](std::string_view n) { return pick_variant<E>(n); };
      if constexpr (std::remove_cvref_t<decltype(s)>::is_text && text_tag_is_identifier<E>())
        return s.identifier(pick, [](uint64_t i) { return pick_variant_index<E>(i); });
      else
        return s.enumeration(pick);
    });
  }

  template <class Map>
  static Result<E> remaining(Map& map, Result<E> ret) {
    auto k = next_relevant(map);
    if (!k) return fail(std::move(k.error()));
    if (*k == Key::Tag) return fail(duplicate_field(tag_key<E>()));
    if (*k == Key::Content) return fail(duplicate_field(content_key<E>()));
    return ret;
  }

  template <class Map>
  Result<E> map(Map& map) {
    auto first = next_relevant(map);
    if (!first) return fail(std::move(first.error()));
    if (*first == Key::Tag) {
      auto idx = read_tag(map);
      if (!idx) return fail(std::move(idx.error()));
      auto second = next_relevant(map);
      if (!second) return fail(std::move(second.error()));
      if (*second == Key::Tag) return fail(duplicate_field(tag_key<E>()));
      if (*second == Key::End) {
        if (is_unit_variant<E>(*idx, Indices{})) return read_unit(*idx, Indices{});
        return fail(missing_field(content_key<E>()));
      }
      auto ret = map.value([&](auto& s) { return read_payload<E>(*idx, s, false, Indices{}); });
      if (!ret) return ret;
      return remaining(map, std::move(ret));
    }
    if (*first == Key::End) return fail(missing_field(tag_key<E>()));
    // The payload came before its tag: hold it and read it once the tag is known.
    if constexpr (Map::is_tree_map) {
      const Value& held = map.held();
      return after_held(map, held);
    } else {
      auto held = map.hold();
      if (!held) return fail(std::move(held.error()));
      return after_held(map, *held);
    }
  }

  template <class Map>
  Result<E> after_held(Map& map, const Value& held) {
    auto second = next_relevant(map);
    if (!second) return fail(std::move(second.error()));
    if (*second == Key::Content) return fail(duplicate_field(content_key<E>()));
    if (*second == Key::End) return fail(missing_field(tag_key<E>()));
    auto idx = read_tag(map);
    if (!idx) return fail(std::move(idx.error()));
    ContentSource content(held);
    auto ret = read_payload<E>(*idx, content, false, Indices{});
    if (!ret) return ret;
    return remaining(map, std::move(ret));
  }

  template <std::size_t... I>
  static Result<E> read_unit(std::size_t idx, std::index_sequence<I...>) {
    Result<E> r = fail(Error{});
    auto one = [&](auto ic) {
      constexpr std::size_t K = decltype(ic)::value;
      using V = std::tuple_element_t<K, std::remove_cvref_t<decltype(Schema<E>::variants)>>;
      if constexpr (V::kind == PayloadKind::Unit) r = make_unit<E, K>();
    };
    (void)((idx == I ? (one(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
    return r;
  }

  template <class Seq>
  Result<E> seq(Seq& seq) {
    auto more = seq.has_next();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return fail(invalid_length(0, Expected("adjacently tagged enum ", Schema<E>::name).text()));
    auto idx = seq.next([](auto& s) {
      return s.identifier([](std::string_view n) { return pick_variant<E>(n); },
                          [](uint64_t i) { return pick_variant_index<E>(i); });
    });
    if (!idx) return fail(std::move(idx.error()));
    more = seq.has_next();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return fail(invalid_length(1, Expected("adjacently tagged enum ", Schema<E>::name).text()));
    return seq.next([&](auto& s) { return read_payload<E>(*idx, s, false, Indices{}); });
  }
};

template <class E, std::size_t I>
void write_variant(std::string& out, const E& e, bool internal) {
  const auto& var = std::get<I>(Schema<E>::variants);
  using V = std::remove_cvref_t<decltype(var)>;
  const auto& payload = std::get<I>(variant_of(e));
  out.push_back('{');
  append_string(out, tag_key<E>());
  out.push_back(':');
  append_string(out, var.tag);
  if constexpr (V::kind == PayloadKind::Unit) {
    out.push_back('}');
  } else if (internal) {
    // The payload's fields follow the tag inside the same object.
    std::string fields;
    if constexpr (V::kind == PayloadKind::Struct)
      write_fields(fields, payload);
    else
      Schema<typename V::Payload>::write(fields, payload);
    if (fields.size() > 2) {
      out.push_back(',');
      out.append(fields, 1, fields.size() - 1);
    } else {
      out.push_back('}');
    }
  } else {
    out.push_back(',');
    append_string(out, content_key<E>());
    out.push_back(':');
    if constexpr (V::kind == PayloadKind::Struct)
      write_fields(out, payload);
    else
      Schema<typename V::Payload>::write(out, payload);
    out.push_back('}');
  }
}

template <class E, std::size_t... I>
void write_tagged(std::string& out, const E& e, bool internal, std::index_sequence<I...>) {
  const std::size_t idx = variant_of(e).index();
  (void)((idx == I ? (write_variant<E, I>(out, e, internal), true) : false) || ...);
}

}  // namespace detail

template <class E>
struct TaggedEnum {
  template <class Src>
  static Result<E> read(Src& src) {
    detail::TaggedVisitor<E> visitor;
    return src.template structure<E>(Expected("adjacently tagged enum ", Schema<E>::name), visitor);
  }
  static void write(std::string& out, const E& e) {
    detail::write_tagged(out, e, false, std::make_index_sequence<detail::variant_count<E>>{});
  }
};

// ---------------------------------------------------------------------------
// Internally tagged enums: {"type":"integer","value":"1"}. Every member but
// the tag is held back and the variant's fields are read from what was
// held, under the held-back rules; a unit variant ignores them. The array
// form is [tag, fields...].

namespace detail {

template <class E>
struct InternalVisitor {
  static constexpr std::size_t N = variant_count<E>;
  using Indices = std::make_index_sequence<N>;

  template <class Map>
  Result<E> map(Map& map) {
    std::optional<std::size_t> idx;
    Object rest;
    for (;;) {
      auto key = map.next_key();
      if (!key) return fail(std::move(key.error()));
      if (!*key) break;
      if (**key == tag_key<E>()) {
        if (idx) return fail(duplicate_field(tag_key<E>()));
        auto picked = map.value([](auto& s) {
          return s.identifier([](std::string_view n) { return pick_variant<E>(n); },
                              [](uint64_t i) { return pick_variant_index<E>(i); });
        });
        if (!picked) return fail(std::move(picked.error()));
        idx = *picked;
        continue;
      }
      std::string k(**key);
      auto held = map.hold();
      if (!held) return fail(std::move(held.error()));
      rest.push_back(Member{std::move(k), std::move(*held)});
    }
    if (!idx) return fail(missing_field(tag_key<E>()));
    Value object(std::move(rest));
    ContentSource content(object);
    return read_payload<E>(*idx, content, true, Indices{});
  }

  template <class Seq>
  Result<E> seq(Seq& seq) {
    auto more = seq.has_next();
    if (!more) return fail(std::move(more.error()));
    if (!*more) return fail(missing_field(tag_key<E>()));
    auto idx = seq.next([](auto& s) {
      return s.identifier([](std::string_view n) { return pick_variant<E>(n); },
                          [](uint64_t i) { return pick_variant_index<E>(i); });
    });
    if (!idx) return fail(std::move(idx.error()));
    Array rest;
    for (;;) {
      more = seq.has_next();
      if (!more) return fail(std::move(more.error()));
      if (!*more) break;
      auto held = seq.next([](auto& s) { return s.hold(); });
      if (!held) return fail(std::move(held.error()));
      rest.push_back(std::move(*held));
    }
    Value array(std::move(rest));
    ContentSource content(array);
    return read_payload<E>(*idx, content, true, Indices{});
  }
};

}  // namespace detail

template <class E>
struct InternalEnum {
  template <class Src>
  static Result<E> read(Src& src) {
    detail::InternalVisitor<E> visitor;
    return src.template structure<E>(Expected("internally tagged enum ", Schema<E>::name), visitor);
  }
  static void write(std::string& out, const E& e) {
    detail::write_tagged(out, e, true, std::make_index_sequence<detail::variant_count<E>>{});
  }
};

}  // namespace velmorine::json
