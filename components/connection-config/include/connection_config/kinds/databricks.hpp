// Databricks: an SQL warehouse spoken to over Thrift on HTTP with an access
// token. One of the kinds' own files, read one part at a time (options.hpp
// says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct DatabricksTokenAuth {
  std::string token;  // the access token (secret)
  bool operator==(const DatabricksTokenAuth&) const = default;
};

// The single tag "token".
using DatabricksAuth = std::variant<DatabricksTokenAuth>;

// Member order is part of the contract: the sample below fills this aggregate by position, so
// swapping two neighbours of the same type, such as catalog and schema, would still compile and
// silently exchange their values.
struct DatabricksConfig {
  HttpProtocol protocol = HttpProtocol::Https;
  std::string host;
  Port port;
  std::string http_path;
  // A default-constructed record holds the variant's first alternative, here a token login with an
  // empty token, so there is no state without a login.
  DatabricksAuth auth;
  std::optional<std::string> catalog;
  std::optional<std::string> schema;
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const DatabricksConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::DatabricksTokenAuth> {
  // The secret mark sits on the nested token, since the outer record lists "auth" as a plain
  // field.
  static constexpr auto fields = std::tuple{secret(field("token", &connection_config::DatabricksTokenAuth::token))};
};

template <>
struct Schema<connection_config::DatabricksAuth> : TaggedEnum<connection_config::DatabricksAuth> {
  static constexpr std::string_view name = "DatabricksAuth";
  static constexpr auto variants =
      std::tuple{struct_variant<connection_config::DatabricksTokenAuth>("token", "Token")};
};

template <>
struct Schema<connection_config::DatabricksConfig> : Record<connection_config::DatabricksConfig> {
  using T = connection_config::DatabricksConfig;
  static constexpr std::string_view name = "DatabricksConfig";
  // No field here is marked defaulted(), not even "readonly", which the DuckDB and MySQL records
  // do mark.
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol),
      field("host", &T::host),
      field("port", &T::port),
      field("http_path", &T::http_path),
      field("auth", &T::auth),
      field("catalog", &T::catalog),
      field("schema", &T::schema),
      field("allow_invalid_certs", &T::allow_invalid_certs),
      field("readonly", &T::readonly),
      field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

// A full specialization is not implicitly inline; without the keyword, two units including this
// part would define the function twice.
template <>
inline DatabricksConfig sample_options<DatabricksConfig>(const std::string& text, const std::string& secret) {
  // By position, the two trues are allow_invalid_certs and readonly; the secret goes into both the
  // token and the proxy.
  return {HttpProtocol::Https, text, 443, text, DatabricksTokenAuth{secret}, text, text, true, true,
          sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
