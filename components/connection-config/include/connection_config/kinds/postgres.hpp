// PostgreSQL and CockroachDB, which share one record: a server spoken to
// over the PostgreSQL protocol. One of the kinds' own files, read one part
// at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct PostgresConfig {
  std::optional<std::string> host;
  Port port;
  std::string user;
  std::string password;  // secret
  std::string database;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  PostgresTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const PostgresConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::PostgresConfig> : Record<connection_config::PostgresConfig> {
  using T = connection_config::PostgresConfig;
  static constexpr std::string_view name = "PostgresConfig";
  static constexpr auto fields = std::tuple{
      field("host", &T::host),         field("port", &T::port),
      field("user", &T::user),         secret(field("password", &T::password)),
      field("database", &T::database), field("readonly", &T::readonly).defaulted(),
      field("initial", &T::initial),   field("tls", &T::tls),
      field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline PostgresConfig sample_options<PostgresConfig>(const std::string& text, const std::string& secret) {
  return {text, 5432, text, secret, text, true, text, {PostgresTlsMode::VerifyFull, sample_tls(text)},
          sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
