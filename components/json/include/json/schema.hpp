// Schema<T>: how a type is read from any source and written as compact JSON.
//
// Every readable type has a specialization with
//   template <class Src> static Result<T> read(Src& src);
//   static void write(std::string& out, const T& value);
// and, when an absent member has a meaning of its own, `missing()`.
//
// Scalars (and optional scalars) also offer read_described(src, text) for
// fields whose wanted type is described otherwise ("usize" for a count, "a
// borrowed string"): see Field::describe_as in record.hpp.
//
// Built in here: bool ("a boolean"), std::string ("a string"), the integer
// types ("u8", "u16", "u32", "u64", "i8", "i16", "i32", "i64"), float
// ("f32"), double ("f64"), std::optional<T> (absent or null is none; written
// as null), std::vector<T> ("a sequence"), std::map<std::string, T> ("a
// map"), and json::Value (any JSON; objects sorted, last repeated key kept;
// absent is null). Records and enums are declared with record.hpp and
// enums.hpp.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <json/describe.hpp>
#include <json/error.hpp>
#include <json/sources.hpp>
#include <json/value.hpp>
#include <json/write.hpp>

namespace velmorine::json {

template <class T, class Enable = void>
struct Schema;  // declare one per type: see record.hpp and enums.hpp

// What an absent member gives: none for optional types, null for free-form
// values; nothing (a missing-field error) for every other type.
template <class T>
std::optional<T> missing_value() {
  if constexpr (requires { Schema<T>::missing(); })
    return Schema<T>::missing();
  else
    return std::nullopt;
}

template <class T, class Src>
Result<T> read_as(Src& src) {
  return Schema<T>::read(src);
}

template <class T>
void write_as(std::string& out, const T& v) {
  Schema<T>::write(out, v);
}

template <>
struct Schema<bool> {
  template <class Src>
  static Result<bool> read(Src& src) { return read_described(src, "a boolean"); }
  template <class Src>
  static Result<bool> read_described(Src& src, std::string_view expected) { return src.boolean(expected); }
  static void write(std::string& out, bool v) { out.append(v ? "true" : "false"); }
};

template <>
struct Schema<std::string> {
  template <class Src>
  static Result<std::string> read(Src& src) { return src.string("a string"); }
  template <class Src>
  static Result<std::string> read_described(Src& src, std::string_view expected) { return src.string(expected); }
  static void write(std::string& out, const std::string& v) { append_string(out, v); }
};

namespace detail {

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

// An integer of type I from a number: out of range is an invalid value, a
// float an invalid type.
template <class I>
Result<I> integer_from(const Number& n, std::string_view expected) {
  switch (n.kind) {
    case Kind::Unsigned:
      if (n.u > static_cast<uint64_t>(std::numeric_limits<I>::max()))
        return fail(invalid_value(describe_unsigned(n.u), expected));
      return static_cast<I>(n.u);
    case Kind::Negative:
      if constexpr (std::is_signed_v<I>) {
        if (n.i >= static_cast<int64_t>(std::numeric_limits<I>::min())) return static_cast<I>(n.i);
      }
      return fail(invalid_value(describe_signed(n.i), expected));
    default:
      return fail(invalid_type(describe_float(n.d), expected));
  }
}

}  // namespace detail

template <class I>
struct Schema<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
  static constexpr std::string_view expected = detail::integer_name<I>();
  template <class Src>
  static Result<I> read(Src& src) { return read_described(src, expected); }
  template <class Src>
  static Result<I> read_described(Src& src, std::string_view exp) {
    return src.number(exp, [exp](const Number& n) { return detail::integer_from<I>(n, exp); });
  }
  static void write(std::string& out, I v) {
    if constexpr (std::is_signed_v<I>)
      append_signed(out, v);
    else
      append_unsigned(out, v);
  }
};

template <class F>
struct Schema<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static constexpr std::string_view expected = sizeof(F) == 4 ? "f32" : "f64";
  template <class Src>
  static Result<F> read(Src& src) {
    return src.number(expected, [](const Number& n) -> Result<F> {
      switch (n.kind) {
        case Kind::Unsigned: return static_cast<F>(n.u);
        case Kind::Negative: return static_cast<F>(n.i);
        default: return static_cast<F>(n.d);
      }
    });
  }
  static void write(std::string& out, F v) {
    if constexpr (sizeof(F) == 4)
      append_float(out, static_cast<float>(v));
    else
      append_float(out, static_cast<double>(v));
  }
};

template <class T>
struct Schema<std::optional<T>> {
  template <class Src>
  static Result<std::optional<T>> read(Src& src) {
    return src.option([](auto& s) { return Schema<T>::read(s); });
  }
  template <class Src>
  static Result<std::optional<T>> read_described(Src& src, std::string_view expected)
    requires requires(Src& s, std::string_view e) { Schema<T>::read_described(s, e); }
  {
    return src.option([expected](auto& s) { return Schema<T>::read_described(s, expected); });
  }
  static void write(std::string& out, const std::optional<T>& v) {
    if (v)
      Schema<T>::write(out, *v);
    else
      out.append("null");
  }
  static std::optional<std::optional<T>> missing() { return std::optional<T>(); }
};

template <class T>
struct Schema<std::vector<T>> {
  struct Visitor {
    template <class Seq>
    Result<std::vector<T>> seq(Seq& seq) {
      std::vector<T> out;
      for (;;) {
        auto more = seq.has_next();
        if (!more) return fail(std::move(more.error()));
        if (!*more) return out;
        auto item = seq.next([](auto& s) { return Schema<T>::read(s); });
        if (!item) return fail(std::move(item.error()));
        out.push_back(std::move(*item));
      }
    }
    template <class Map>
    Result<std::vector<T>> map(Map&) { return fail(invalid_type("map", "a sequence")); }
  };
  template <class Src>
  static Result<std::vector<T>> read(Src& src) {
    Visitor v;
    return src.template structure<std::vector<T>>("a sequence", v, true, false);
  }
  static void write(std::string& out, const std::vector<T>& v) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out.push_back(',');
      Schema<T>::write(out, v[i]);
    }
    out.push_back(']');
  }
};

template <class T>
struct Schema<std::map<std::string, T>> {
  using Out = std::map<std::string, T>;
  struct Visitor {
    template <class Map>
    Result<Out> map(Map& map) {
      Out out;
      for (;;) {
        auto key = map.next_key();
        if (!key) return fail(std::move(key.error()));
        if (!*key) return out;
        std::string k(**key);
        auto value = map.value([](auto& s) { return Schema<T>::read(s); });
        if (!value) return fail(std::move(value.error()));
        out.insert_or_assign(std::move(k), std::move(*value));
      }
    }
    template <class Seq>
    Result<Out> seq(Seq&) { return fail(invalid_type("sequence", "a map")); }
  };
  template <class Src>
  static Result<Out> read(Src& src) {
    Visitor v;
    return src.template structure<Out>("a map", v, false, true);
  }
  static void write(std::string& out, const Out& v) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, item] : v) {
      if (!first) out.push_back(',');
      first = false;
      append_string(out, k);
      out.push_back(':');
      Schema<T>::write(out, item);
    }
    out.push_back('}');
  }
};

template <>
struct Schema<Value> {
  template <class Src>
  static Result<Value> read(Src& src) { return src.value(); }
  static void write(std::string& out, const Value& v) { write_compact(out, v); }
  static std::optional<Value> missing() { return Value(); }
};

}  // namespace velmorine::json
