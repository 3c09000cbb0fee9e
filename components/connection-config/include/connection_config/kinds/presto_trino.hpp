// Presto and Trino: clusters spoken to over the same HTTP statement
// protocol, with records of the same shape and credentials of the same
// three tags. Their records are distinct types because reading errors name
// them. One of the kinds' own files, read one part at a time (options.hpp
// says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

// The credentials' tags: "none", "password", "jwt".
struct HttpNoAuth {
  bool operator==(const HttpNoAuth&) const = default;
};
struct HttpPasswordAuth {
  std::string password;  // secret
  bool operator==(const HttpPasswordAuth&) const = default;
};
struct HttpJwtAuth {
  std::string token;  // secret
  bool operator==(const HttpJwtAuth&) const = default;
};

struct TrinoAuth : std::variant<HttpNoAuth, HttpPasswordAuth, HttpJwtAuth> {
  using variant::variant;
};
struct PrestoAuth : std::variant<HttpNoAuth, HttpPasswordAuth, HttpJwtAuth> {
  using variant::variant;
};

struct TrinoConfig {
  HttpProtocol protocol = HttpProtocol::Http;
  std::string host;
  Port port;
  std::string user;
  TrinoAuth auth;
  std::string catalog;
  std::string schema;
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const TrinoConfig&) const = default;
};

struct PrestoConfig {
  HttpProtocol protocol = HttpProtocol::Http;
  std::string host;
  Port port;
  std::string user;
  PrestoAuth auth;
  std::string catalog;
  std::string schema;
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const PrestoConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::HttpPasswordAuth> {
  static constexpr auto fields = std::tuple{secret(field("password", &connection_config::HttpPasswordAuth::password))};
};

template <>
struct Schema<connection_config::HttpJwtAuth> {
  static constexpr auto fields = std::tuple{secret(field("token", &connection_config::HttpJwtAuth::token))};
};

template <class E>
struct HttpAuthSchema : TaggedEnum<E> {
  static constexpr auto variants = std::tuple{
      unit_variant("none", "None"),
      struct_variant<connection_config::HttpPasswordAuth>("password", "Password"),
      struct_variant<connection_config::HttpJwtAuth>("jwt", "Jwt"),
  };
};

template <>
struct Schema<connection_config::TrinoAuth> : HttpAuthSchema<connection_config::TrinoAuth> {
  static constexpr std::string_view name = "TrinoAuth";
};

template <>
struct Schema<connection_config::PrestoAuth> : HttpAuthSchema<connection_config::PrestoAuth> {
  static constexpr std::string_view name = "PrestoAuth";
};

template <class T>
struct TrinoSchema : Record<T> {
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol), field("host", &T::host),
      field("port", &T::port),         field("user", &T::user),
      field("auth", &T::auth),         field("catalog", &T::catalog),
      field("schema", &T::schema),     field("allow_invalid_certs", &T::allow_invalid_certs),
      field("readonly", &T::readonly), field("proxy", &T::proxy)};
};

template <>
struct Schema<connection_config::TrinoConfig> : TrinoSchema<connection_config::TrinoConfig> {
  static constexpr std::string_view name = "TrinoConfig";
};

template <>
struct Schema<connection_config::PrestoConfig> : TrinoSchema<connection_config::PrestoConfig> {
  static constexpr std::string_view name = "PrestoConfig";
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

// Trino logs in with a password, Presto with a token through a key-authenticated
// tunnel: between them every secret these records can hold.
template <>
inline TrinoConfig sample_options<TrinoConfig>(const std::string& text, const std::string& secret) {
  return {HttpProtocol::Https, text, 443, text, TrinoAuth(HttpPasswordAuth{secret}), text, text, true, true,
          sample_proxy(text, secret)};
}

template <>
inline PrestoConfig sample_options<PrestoConfig>(const std::string& text, const std::string& secret) {
  return {HttpProtocol::Https, text, 443, text, PrestoAuth(HttpJwtAuth{secret}), text, text, true, true,
          SshProxyConfig{text, 22, text, SshKeyAuth{text, secret}}};
}

}  // namespace velmorine::connection_config

#endif
