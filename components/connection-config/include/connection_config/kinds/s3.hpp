// S3: buckets of an S3-compatible object store spoken to over its REST
// interface. One of the kinds' own files, read one part at a time
// (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct S3Config {
  std::string access_key;
  std::string secret_key;  // secret
  std::string endpoint;
  std::string region;
  std::string default_bucket;
  bool list_all_buckets = false;
  bool readonly = false;
  bool operator==(const S3Config&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::S3Config> : Record<connection_config::S3Config> {
  using T = connection_config::S3Config;
  static constexpr std::string_view name = "S3Config";
  static constexpr auto fields = std::tuple{
      secret(field("access_key", &T::access_key)),   secret(field("secret_key", &T::secret_key)),
      field("endpoint", &T::endpoint),       field("region", &T::region),
      field("default_bucket", &T::default_bucket), field("list_all_buckets", &T::list_all_buckets),
      field("readonly", &T::readonly)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline S3Config sample_options<S3Config>(const std::string& text, const std::string& secret) {
  return {secret, secret, text, text, text, true, true};
}

}  // namespace velmorine::connection_config

#endif
