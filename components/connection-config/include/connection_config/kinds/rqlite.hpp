// Rqlite: a distributed SQLite spoken to over its HTTP API. One of the
// kinds' own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct RqliteConfig {
  bool https = false;
  std::optional<std::string> host;
  Port port;
  std::optional<std::string> user;
  std::optional<std::string> password;  // secret
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const RqliteConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::RqliteConfig> : Record<connection_config::RqliteConfig> {
  using T = connection_config::RqliteConfig;
  static constexpr std::string_view name = "RqliteConfig";
  static constexpr auto fields = std::tuple{
      field("https", &T::https),       field("host", &T::host),
      field("port", &T::port),         field("user", &T::user),
      secret(field("password", &T::password)), field("allow_invalid_certs", &T::allow_invalid_certs),
      field("readonly", &T::readonly), field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline RqliteConfig sample_options<RqliteConfig>(const std::string& text, const std::string& secret) {
  return {true, text, 4001, text, secret, true, true, sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
