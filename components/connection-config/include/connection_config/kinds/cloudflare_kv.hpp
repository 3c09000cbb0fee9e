// Cloudflare Workers KV: key-value namespaces spoken to over the Cloudflare
// API. One of the kinds' own files, read one part at a time (options.hpp
// says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct CloudflareKvConfig {
  std::string account_id;
  std::string api_token;  // secret
  std::string default_namespace;
  bool readonly = false;
  bool operator==(const CloudflareKvConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::CloudflareKvConfig> : Record<connection_config::CloudflareKvConfig> {
  using T = connection_config::CloudflareKvConfig;
  static constexpr std::string_view name = "CloudflareKvConfig";
  static constexpr auto fields =
      std::tuple{field("account_id", &T::account_id), secret(field("api_token", &T::api_token)),
                 field("default_namespace", &T::default_namespace), field("readonly", &T::readonly)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline CloudflareKvConfig sample_options<CloudflareKvConfig>(const std::string& text, const std::string& secret) {
  return {text, secret, text, true};
}

}  // namespace velmorine::connection_config

#endif
