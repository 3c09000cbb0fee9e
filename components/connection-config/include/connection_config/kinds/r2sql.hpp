// R2 SQL: SQL over the tables of an R2 bucket through the Cloudflare API.
// One of the kinds' own files, read one part at a time (options.hpp says
// how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct R2SqlConfig {
  std::string account_id;
  std::string bucket_name;
  std::string api_token;  // secret
  bool readonly = false;
  bool operator==(const R2SqlConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::R2SqlConfig> : Record<connection_config::R2SqlConfig> {
  using T = connection_config::R2SqlConfig;
  static constexpr std::string_view name = "R2SqlConfig";
  static constexpr auto fields = std::tuple{field("account_id", &T::account_id), field("bucket_name", &T::bucket_name),
                                            secret(field("api_token", &T::api_token)), field("readonly", &T::readonly)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline R2SqlConfig sample_options<R2SqlConfig>(const std::string& text, const std::string& secret) {
  return {text, text, secret, true};
}

}  // namespace velmorine::connection_config

#endif
