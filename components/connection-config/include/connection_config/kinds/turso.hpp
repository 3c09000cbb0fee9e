// Turso: a local libSQL or Turso file opened in-process by its driver, or a
// remote database spoken to over Turso's pipeline API. One of the kinds' own
// files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct TursoEncryptionConfig {
  std::string cipher;  // free text; the Turso driver decides which exist
  std::string key;     // secret
  bool operator==(const TursoEncryptionConfig&) const = default;
};

// A local libSQL file; written "libsql", also read as "file".
struct TursoLibSqlDatabase {
  std::string path;
  bool operator==(const TursoLibSqlDatabase&) const = default;
};

// A local Turso file, optionally encrypted.
struct TursoLocalDatabase {
  std::string path;
  std::optional<TursoEncryptionConfig> encryption;
  bool operator==(const TursoLocalDatabase&) const = default;
};

// A remote database reached over HTTP.
struct TursoRemoteDatabase {
  std::string url;
  std::string token;  // bearer token (secret)
  bool operator==(const TursoRemoteDatabase&) const = default;
};

// Tags written in order: "libsql", "turso", "remote".
using TursoDatabaseConfig =
    std::variant<TursoLibSqlDatabase, TursoLocalDatabase, TursoRemoteDatabase>;

struct TursoConfig {
  TursoDatabaseConfig database = TursoRemoteDatabase{};
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  bool operator==(const TursoConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::TursoEncryptionConfig> : Record<connection_config::TursoEncryptionConfig> {
  using T = connection_config::TursoEncryptionConfig;
  static constexpr std::string_view name = "TursoEncryptionConfig";
  static constexpr auto fields = std::tuple{field("cipher", &T::cipher), secret(field("key", &T::key))};
};

template <>
struct Schema<connection_config::TursoLibSqlDatabase> {
  static constexpr auto fields = std::tuple{field("path", &connection_config::TursoLibSqlDatabase::path)};
};

template <>
struct Schema<connection_config::TursoLocalDatabase> {
  using T = connection_config::TursoLocalDatabase;
  static constexpr auto fields = std::tuple{field("path", &T::path), field("encryption", &T::encryption)};
};

template <>
struct Schema<connection_config::TursoRemoteDatabase> {
  using T = connection_config::TursoRemoteDatabase;
  static constexpr auto fields = std::tuple{field("url", &T::url), secret(field("token", &T::token))};
};

template <>
struct Schema<connection_config::TursoDatabaseConfig> : TaggedEnum<connection_config::TursoDatabaseConfig> {
  static constexpr std::string_view name = "TursoDatabaseConfig";
  static constexpr auto variants = std::tuple{
      struct_variant<connection_config::TursoLibSqlDatabase>("libsql", "LibSQL").alias("file"),
      struct_variant<connection_config::TursoLocalDatabase>("turso", "Turso"),
      struct_variant<connection_config::TursoRemoteDatabase>("remote", "Remote"),
  };
};

template <>
struct Schema<connection_config::TursoConfig> : Record<connection_config::TursoConfig> {
  using T = connection_config::TursoConfig;
  static constexpr std::string_view name = "TursoConfig";
  static constexpr auto fields = std::tuple{field("database", &T::database),
                                            field("readonly", &T::readonly).defaulted(),
                                            field("initial", &T::initial)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

// An encrypted local file; the remote database's token is the other secret
// this record can hold.
template <>
inline TursoConfig sample_options<TursoConfig>(const std::string& text, const std::string& secret) {
  return {TursoLocalDatabase{text, TursoEncryptionConfig{text, secret}}, true, text};
}

}  // namespace velmorine::connection_config

#endif
