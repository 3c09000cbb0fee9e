// PGlite: a PostgreSQL data directory run in-process by its driver. One of
// the kinds' own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct PGliteConfig {
  std::string path;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const PGliteConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::PGliteConfig> : Record<connection_config::PGliteConfig> {
  using T = connection_config::PGliteConfig;
  static constexpr std::string_view name = "PGliteConfig";
  static constexpr auto fields =
      std::tuple{field("path", &T::path), field("readonly", &T::readonly), field("initial", &T::initial)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline PGliteConfig sample_options<PGliteConfig>(const std::string& text, const std::string&) {
  return {text, true, text};
}

}  // namespace velmorine::connection_config

#endif
