// Redis: a key-value server spoken to over the Redis protocol. One of the
// kinds' own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct RedisConfig {
  std::optional<std::string> host;
  Port port;
  std::optional<std::string> username;
  std::optional<std::string> password;  // secret
  bool readonly = false;
  RedisTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const RedisConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::RedisConfig> : Record<connection_config::RedisConfig> {
  using T = connection_config::RedisConfig;
  static constexpr std::string_view name = "RedisConfig";
  static constexpr auto fields =
      std::tuple{field("host", &T::host),         field("port", &T::port), field("username", &T::username),
                 secret(field("password", &T::password)), field("readonly", &T::readonly), field("tls", &T::tls),
                 field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline RedisConfig sample_options<RedisConfig>(const std::string& text, const std::string& secret) {
  return {text, 6379, text, secret, true, {true, true, sample_tls(text)}, sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
