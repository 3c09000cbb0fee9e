// Cloudflare D1: SQLite databases spoken to over the Cloudflare API. One of
// the kinds' own files, read one part at a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct CloudflareD1Config {
  std::string account_id;
  std::string database_id;
  std::string api_token;  // secret
  std::optional<std::string> api_origin;  // none: the Cloudflare API's own origin
  bool readonly = false;
  bool operator==(const CloudflareD1Config&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::CloudflareD1Config> : Record<connection_config::CloudflareD1Config> {
  using T = connection_config::CloudflareD1Config;
  static constexpr std::string_view name = "CloudflareD1Config";
  static constexpr auto fields =
      std::tuple{field("account_id", &T::account_id), field("database_id", &T::database_id),
                 secret(field("api_token", &T::api_token)), field("api_origin", &T::api_origin),
                 field("readonly", &T::readonly)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline CloudflareD1Config sample_options<CloudflareD1Config>(const std::string& text, const std::string& secret) {
  return {text, text, secret, text, true};
}

}  // namespace velmorine::connection_config

#endif
