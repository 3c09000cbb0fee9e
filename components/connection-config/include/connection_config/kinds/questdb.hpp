// QuestDB: a time-series server spoken to over the PostgreSQL protocol. One
// of the kinds' own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

// The single wire protocol spoken to QuestDB, written "pgwire".
enum class QuestDbProtocol { PgWire };

struct QuestDbConfig {
  QuestDbProtocol protocol = QuestDbProtocol::PgWire;
  std::optional<std::string> host;
  Port port;
  std::string user;
  std::string password;  // secret
  bool readonly = false;  // absent on read: false
  PostgresTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const QuestDbConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::QuestDbProtocol> : PlainEnum<connection_config::QuestDbProtocol> {
  static constexpr Name<connection_config::QuestDbProtocol> names[] = {
      {"pgwire", connection_config::QuestDbProtocol::PgWire}};
};

template <>
struct Schema<connection_config::QuestDbConfig> : Record<connection_config::QuestDbConfig> {
  using T = connection_config::QuestDbConfig;
  static constexpr std::string_view name = "QuestDbConfig";
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol), field("host", &T::host),
      field("port", &T::port),         field("user", &T::user),
      secret(field("password", &T::password)), field("readonly", &T::readonly).defaulted(),
      field("tls", &T::tls),           field("proxy", &T::proxy)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline QuestDbConfig sample_options<QuestDbConfig>(const std::string& text, const std::string& secret) {
  return {QuestDbProtocol::PgWire, text, 8812, text, secret, true, {PostgresTlsMode::Allow, sample_tls(text)},
          sample_proxy(text, secret)};
}

}  // namespace velmorine::connection_config

#endif
