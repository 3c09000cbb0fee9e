// MySQL and MariaDB, which share one record: a server spoken to over the
// MySQL protocol. One of the kinds' own files, read one part at a time
// (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct MySqlConfig {
  std::optional<std::string> host;
  Port port;
  std::string user;
  std::optional<std::string> password;  // secret
  std::optional<std::string> database;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  MySqlTlsConfig tls;  // absent on read: mode Disabled, no material
  std::optional<ProxyConfig> proxy;
  bool operator==(const MySqlConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::MySqlConfig> : Record<connection_config::MySqlConfig> {
  using T = connection_config::MySqlConfig;
  static constexpr std::string_view name = "MySqlConfig";
  static constexpr auto fields = std::tuple{
      field("host", &T::host),         field("port", &T::port),
      field("user", &T::user),         secret(field("password", &T::password)),
      field("database", &T::database), field("readonly", &T::readonly).defaulted(),
      field("initial", &T::initial),   field("tls", &T::tls).defaulted(),
      field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline MySqlConfig sample_options<MySqlConfig>(const std::string& text, const std::string& secret) {
  return {text, 3306, text, secret, text, true, text, {MySqlTlsMode::RequiredVerify, sample_tls(text)},
          sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
