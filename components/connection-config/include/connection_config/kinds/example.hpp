// Example: a server for SQLite files over HTTP. One of the kinds' own files,
// read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct ExampleConfig {
  std::optional<std::string> host;
  Port port;
  std::string password;  // secret
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const ExampleConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::ExampleConfig> : Record<connection_config::ExampleConfig> {
  using T = connection_config::ExampleConfig;
  static constexpr std::string_view name = "ExampleConfig";
  static constexpr auto fields = std::tuple{field("host", &T::host), field("port", &T::port),
                                            secret(field("password", &T::password)),
                                            field("readonly", &T::readonly), field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline ExampleConfig sample_options<ExampleConfig>(const std::string& text, const std::string& secret) {
  return {text, 4002, secret, true, sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
