// Databend: a server spoken to over its HTTP query interface. One of the
// kinds' own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct DatabendConfig {
  HttpProtocol protocol = HttpProtocol::Http;
  std::string host;
  Port port;
  std::string user;
  std::string password;  // secret
  std::string database;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const DatabendConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::DatabendConfig> : Record<connection_config::DatabendConfig> {
  using T = connection_config::DatabendConfig;
  static constexpr std::string_view name = "DatabendConfig";
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol), field("host", &T::host),         field("port", &T::port),
      field("user", &T::user),         secret(field("password", &T::password)), field("database", &T::database),
      field("readonly", &T::readonly), field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline DatabendConfig sample_options<DatabendConfig>(const std::string& text, const std::string& secret) {
  return {HttpProtocol::Https, text, 443, text, secret, text, true, sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
