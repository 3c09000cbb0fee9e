// Manticore Search: a search server spoken to over the MySQL protocol,
// without a login. One of the kinds' own files, read one part at a time
// (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct ManticoreSearchConfig {
  std::optional<std::string> host;
  Port port;
  bool readonly = false;
  std::optional<std::string> initial;
  MySqlTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const ManticoreSearchConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::ManticoreSearchConfig> : Record<connection_config::ManticoreSearchConfig> {
  using T = connection_config::ManticoreSearchConfig;
  static constexpr std::string_view name = "ManticoreSearchConfig";
  static constexpr auto fields =
      std::tuple{field("host", &T::host),         field("port", &T::port), field("readonly", &T::readonly),
                 field("initial", &T::initial),   field("tls", &T::tls),   field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline ManticoreSearchConfig sample_options<ManticoreSearchConfig>(const std::string& text,
                                                                   const std::string& secret) {
  return {text, 9306, true, text, {MySqlTlsMode::Required, sample_tls(text)}, sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
