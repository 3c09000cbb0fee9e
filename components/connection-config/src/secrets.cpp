// The walk over the field tables' secret marks. It instantiates only the
// field tables, not the readers.
#include <connection_config/secrets.hpp>

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <connection_config/json_schema.hpp>

namespace velmorine::connection_config {

namespace {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
concept HasFields = requires { json::Schema<T>::fields; };
template <class T>
concept HasVariants = requires { json::Schema<T>::variants; };

// The presence of is_secret marks a field; its value is not looked at.
template <class F>
constexpr bool is_secret_field = requires { F::is_secret; };

template <class T>
using FieldsOf = std::remove_cvref_t<decltype(json::Schema<T>::fields)>;

// The proxy is resolved after everything else of its record, so it must be
// the record's last field for the walk's order to be the resolution order.
template <class T, std::size_t I>
constexpr void check_proxy_last() {
  using M = typename std::tuple_element_t<I, FieldsOf<T>>::Member;
  // Stops the build if an optional proxy is not last: in a record of five fields it passes at I =
  // 4 and fails at I = 2.
  static_assert(!std::is_same_v<M, std::optional<ProxyConfig>> || I + 1 == std::tuple_size_v<FieldsOf<T>>,
                "a record's proxy is its last field");
}

// ---- the texts of a value -------------------------------------------------

template <class M>
void add_text(M& member, std::vector<std::string*>& out) {
  if constexpr (std::is_same_v<M, std::string>) {
    out.push_back(&member);
  } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
    // An absent optional adds nothing, while an empty text that is present is still listed.
    if (member) out.push_back(&*member);
  } else {
    static_assert(std::is_same_v<M, std::string>, "a secret field is a text or an optional text");
  }
}

// Declared ahead because walk and walk_fields call each other on the way down nested records.
template <class T>
void walk(T& value, std::vector<std::string*>& out);

// The comma folds run left to right, so texts come out in the order of the field table. A marked
// field is added whole; any other is searched for marks further down.
template <class T, std::size_t... I>
void walk_fields(T& value, std::vector<std::string*>& out, std::index_sequence<I...>) {
  auto one = [&](const auto& field) {
    auto& member = value.*(field.member);
    if constexpr (is_secret_field<std::remove_cvref_t<decltype(field)>>)
      add_text(member, out);
    else
      walk(member, out);
  };
  (check_proxy_last<T, I>(), ...);
  (one(std::get<I>(json::Schema<T>::fields)), ...);
}

// Follows the value as it stands: an empty optional ends the walk, and of a tagged choice only the
// held alternative is visited. A type with neither fields nor variants, such as a number, falls
// through and adds nothing.
template <class T>
void walk(T& value, std::vector<std::string*>& out) {
  if constexpr (IsOptional<T>::value) {
    if (value) walk(*value, out);
  } else if constexpr (HasFields<T>) {
    walk_fields(value, out, std::make_index_sequence<std::tuple_size_v<FieldsOf<T>>>{});
  } else if constexpr (HasVariants<T>) {
    std::visit([&](auto& alternative) { walk(alternative, out); }, json::detail::variant_base(value));
  }
}

// ---- the paths of a type ----------------------------------------------------

template <class T>
void paths(std::string_view prefix, std::vector<std::string>& out);

template <class T, std::size_t... I>
void field_paths(std::string_view prefix, std::vector<std::string>& out, std::index_sequence<I...>) {
  auto one = [&](const auto& field) {
    using F = std::remove_cvref_t<decltype(field)>;
    // With the prefix "proxy[ssh].auth[password]" the key "password" gives
    // "proxy[ssh].auth[password].password"; at the top level the prefix is empty and no dot is
    // written.
    std::string path = prefix.empty() ? std::string(field.key) : std::string(prefix) + "." + std::string(field.key);
    if constexpr (is_secret_field<F>)
      out.push_back(std::move(path));
    else
      paths<typename F::Member>(path, out);
  };
  (one(std::get<I>(json::Schema<T>::fields)), ...);
}

template <class T, std::size_t... I>
void variant_paths(std::string_view prefix, std::vector<std::string>& out, std::index_sequence<I...>) {
  using Base = std::remove_cvref_t<decltype(json::detail::variant_base(std::declval<T&>()))>;
  // The index arrives as an integral_constant, so its type carries K as the constant that std::get
  // needs.
  auto one = [&](auto index) {
    constexpr std::size_t K = decltype(index)::value;
    const auto& variant = std::get<K>(json::Schema<T>::variants);
    paths<std::variant_alternative_t<K, Base>>(std::string(prefix) + "[" + std::string(variant.tag) + "]", out);
  };
  (one(std::integral_constant<std::size_t, I>{}), ...);
}

template <class T>
void paths(std::string_view prefix, std::vector<std::string>& out) {
  if constexpr (IsOptional<T>::value) {
    paths<typename T::value_type>(prefix, out);
  } else if constexpr (HasFields<T>) {
    field_paths<T>(prefix, out, std::make_index_sequence<std::tuple_size_v<FieldsOf<T>>>{});
  } else if constexpr (HasVariants<T>) {
    variant_paths<T>(prefix, out, std::make_index_sequence<json::detail::variant_count<T>>{});
  }
}

// The || fold stops at the matching kind; a value outside the list yields an empty result.
template <std::size_t... I>
std::vector<std::string> kind_paths(ConnectionKind kind, std::index_sequence<I...>) {
  std::vector<std::string> out;
  (void)((static_cast<std::size_t>(kind) == I ? (paths<std::variant_alternative_t<I, ConnectionOptions>>("", out), true)
                                              : false) ||
         ...);
  return out;
}

}  // namespace

// The pointers lead into config itself, so a caller can change the texts in place, and they hold
// only while config lives and its optionals and choices keep their values.
std::vector<std::string*> secret_texts(ConnectionConfig& config) {
  std::vector<std::string*> out;
  walk(config.options, out);
  return out;
}

std::vector<std::string*> secret_texts(ProxyConfig& proxy) {
  std::vector<std::string*> out;
  walk(proxy, out);
  return out;
}

// Works from types, without a configuration, so it lists every alternative of a choice: PostgreSQL
// has three paths, its password and two for the proxy's auth, though one record holds at most two
// secret texts.
std::vector<std::string> secret_field_paths(ConnectionKind kind) {
  return kind_paths(kind, std::make_index_sequence<connection_kind_count>{});
}

}  // namespace velmorine::connection_config
