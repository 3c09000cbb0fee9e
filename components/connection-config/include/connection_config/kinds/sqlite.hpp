// SQLite: a database file opened in-process. One of the kinds' own files,
// read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct SqliteConfig {
  std::string path;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const SqliteConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::SqliteConfig> : Record<connection_config::SqliteConfig> {
  using T = connection_config::SqliteConfig;
  static constexpr std::string_view name = "SqliteConfig";
  static constexpr auto fields =
      std::tuple{field("path", &T::path), field("readonly", &T::readonly), field("initial", &T::initial)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline SqliteConfig sample_options<SqliteConfig>(const std::string& text, const std::string&) {
  return {text, true, text};
}

}  // namespace velmorine::connection_config

#endif
