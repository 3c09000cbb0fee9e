// Workers Analytics Engine: Cloudflare's event datasets queried in SQL over
// the Cloudflare API. One of the kinds' own files, read one part at a time
// (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct WorkersAnalyticsEngineConfig {
  std::string account_id;
  std::string api_token;  // secret
  bool readonly = false;
  bool operator==(const WorkersAnalyticsEngineConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::WorkersAnalyticsEngineConfig>
    : Record<connection_config::WorkersAnalyticsEngineConfig> {
  using T = connection_config::WorkersAnalyticsEngineConfig;
  static constexpr std::string_view name = "WorkersAnalyticsEngineConfig";
  static constexpr auto fields = std::tuple{field("account_id", &T::account_id), secret(field("api_token", &T::api_token)),
                                            field("readonly", &T::readonly)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline WorkersAnalyticsEngineConfig sample_options<WorkersAnalyticsEngineConfig>(const std::string& text,
                                                                                 const std::string& secret) {
  return {text, secret, true};
}

}  // namespace velmorine::connection_config

#endif
