// MSSQL: SQL Server spoken to over TDS, with an SQL login or Windows
// integrated authentication. One of the kinds' own files, read one part at
// a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct MsSqlServerAuth {
  std::string user;
  std::string password;  // secret
  bool operator==(const MsSqlServerAuth&) const = default;
};

// Windows integrated authentication: no settings.
struct MsSqlIntegratedAuth {
  bool operator==(const MsSqlIntegratedAuth&) const = default;
};

// Tags in order: "sqlserver", "integrated".
using MsSqlAuthConfig = std::variant<MsSqlServerAuth, MsSqlIntegratedAuth>;

struct MsSqlConfig {
  std::optional<std::string> host;
  Port port;
  MsSqlAuthConfig auth;
  std::string database;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  // Accept the server's certificate unchecked; absent reads as false.
  std::optional<bool> trust_server_certificate;
  bool operator==(const MsSqlConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::MsSqlServerAuth> {
  using T = connection_config::MsSqlServerAuth;
  static constexpr auto fields = std::tuple{field("user", &T::user), secret(field("password", &T::password))};
};

template <>
struct Schema<connection_config::MsSqlAuthConfig> : TaggedEnum<connection_config::MsSqlAuthConfig> {
  static constexpr std::string_view name = "MsSqlAuthConfig";
  static constexpr auto variants = std::tuple{
      struct_variant<connection_config::MsSqlServerAuth>("sqlserver", "SqlServer"),
      unit_variant("integrated", "Integrated"),
  };
};

template <>
struct Schema<connection_config::MsSqlConfig> : Record<connection_config::MsSqlConfig> {
  using T = connection_config::MsSqlConfig;
  static constexpr std::string_view name = "MsSqlConfig";
  static constexpr auto fields = std::tuple{field("host", &T::host),
                                            field("port", &T::port),
                                            field("auth", &T::auth),
                                            field("database", &T::database),
                                            field("readonly", &T::readonly).defaulted(),
                                            field("initial", &T::initial),
                                            field("trust_server_certificate", &T::trust_server_certificate)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline MsSqlConfig sample_options<MsSqlConfig>(const std::string& text, const std::string& secret) {
  return {text, 1433, MsSqlServerAuth{text, secret}, text, true, text, true};
}

}  // namespace velmorine::connection_config

#endif
