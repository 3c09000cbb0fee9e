// SQLCipher: an encrypted SQLite file opened in-process by its driver. One
// of the kinds' own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct SqlCipherConfig {
  std::string path;
  bool readonly = false;
  std::string key;  // the database's encryption key (secret)
  std::optional<std::string> initial;
  bool operator==(const SqlCipherConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::SqlCipherConfig> : Record<connection_config::SqlCipherConfig> {
  using T = connection_config::SqlCipherConfig;
  static constexpr std::string_view name = "SqlCipherConfig";
  static constexpr auto fields = std::tuple{field("path", &T::path), field("readonly", &T::readonly),
                                            secret(field("key", &T::key)), field("initial", &T::initial)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline SqlCipherConfig sample_options<SqlCipherConfig>(const std::string& text, const std::string& secret) {
  return {text, true, secret, text};
}

}  // namespace velmorine::connection_config

#endif
