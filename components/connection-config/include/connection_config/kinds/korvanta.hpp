// Korvanta: a network server for SQLite database files, spoken to over its
// framed protocol. One of the kinds' own files, read one part at a time
// (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct KorvantaConfig {
  std::optional<std::string> host;
  Port port;
  std::string path;
  std::string password;  // secret
  bool readonly = false;
  std::optional<std::string> initial;
  std::optional<ProxyConfig> proxy;
  bool operator==(const KorvantaConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::KorvantaConfig> : Record<connection_config::KorvantaConfig> {
  using T = connection_config::KorvantaConfig;
  static constexpr std::string_view name = "KorvantaConfig";
  static constexpr auto fields = std::tuple{field("host", &T::host),         field("port", &T::port),
                                            field("path", &T::path),         secret(field("password", &T::password)),
                                            field("readonly", &T::readonly), field("initial", &T::initial),
                                            field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline KorvantaConfig sample_options<KorvantaConfig>(const std::string& text, const std::string& secret) {
  return {text, 4567, text, secret, true, text, sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
