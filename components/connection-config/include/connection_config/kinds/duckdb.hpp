// DuckDB: a database file opened in-process by its driver. One of the kinds'
// own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct DuckDbConfig {
  std::string path;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  bool operator==(const DuckDbConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::DuckDbConfig> : Record<connection_config::DuckDbConfig> {
  using T = connection_config::DuckDbConfig;
  static constexpr std::string_view name = "DuckDbConfig";
  static constexpr auto fields = std::tuple{field("path", &T::path), field("readonly", &T::readonly).defaulted(),
                                            field("initial", &T::initial)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline DuckDbConfig sample_options<DuckDbConfig>(const std::string& text, const std::string&) {
  return {text, true, text};
}

}  // namespace velmorine::connection_config

#endif
