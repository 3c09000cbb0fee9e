// chDB: ClickHouse's engine in-process (refused on this platform, but its
// record is stored like any other). One of the kinds' own files, read one
// part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct ChDbConfig {
  std::string path;
  std::string database;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const ChDbConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::ChDbConfig> : Record<connection_config::ChDbConfig> {
  using T = connection_config::ChDbConfig;
  static constexpr std::string_view name = "ChDbConfig";
  static constexpr auto fields = std::tuple{field("path", &T::path), field("database", &T::database),
                                            field("readonly", &T::readonly), field("initial", &T::initial)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline ChDbConfig sample_options<ChDbConfig>(const std::string& text, const std::string&) {
  return {text, text, true, text};
}

}  // namespace velmorine::connection_config

#endif
