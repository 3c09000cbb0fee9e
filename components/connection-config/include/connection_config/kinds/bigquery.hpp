// BigQuery: Google's warehouse spoken to over its REST interface with a
// service account's JSON key. One of the kinds' own files, read one part at
// a time (options.hpp says how).
#if defined(VELMORINE_KIND_RECORD)

namespace velmorine::connection_config {

struct BigQueryJsonKeyAuth {
  std::optional<std::string> content;  // the service account's JSON key (secret)
  bool operator==(const BigQueryJsonKeyAuth&) const = default;
};

// The single tag "jsonkey".
using BigQueryAuth = std::variant<BigQueryJsonKeyAuth>;

struct BigQueryConfig {
  std::optional<std::string> project_id;
  std::optional<std::string> dataset;
  BigQueryAuth auth;
  bool readonly = false;
  bool operator==(const BigQueryConfig&) const = default;
};

}  // namespace velmorine::connection_config

#elif defined(VELMORINE_KIND_FIELDS)

namespace velmorine::json {

template <>
struct Schema<connection_config::BigQueryJsonKeyAuth> {
  static constexpr auto fields = std::tuple{field("content", &connection_config::BigQueryJsonKeyAuth::content)};
};

template <>
struct Schema<connection_config::BigQueryAuth> : TaggedEnum<connection_config::BigQueryAuth> {
  static constexpr std::string_view name = "BigQueryAuth";
  static constexpr auto variants =
      std::tuple{struct_variant<connection_config::BigQueryJsonKeyAuth>("jsonkey", "JsonKey")};
};

template <>
struct Schema<connection_config::BigQueryConfig> : Record<connection_config::BigQueryConfig> {
  using T = connection_config::BigQueryConfig;
  static constexpr std::string_view name = "BigQueryConfig";
  static constexpr auto fields = std::tuple{field("project_id", &T::project_id), field("dataset", &T::dataset),
                                            field("auth", &T::auth), field("readonly", &T::readonly)};
};

}  // namespace velmorine::json

#elif defined(VELMORINE_KIND_SAMPLE)

namespace velmorine::connection_config {

template <>
inline BigQueryConfig sample_options<BigQueryConfig>(const std::string& text, const std::string&) {
  return {text, text, BigQueryJsonKeyAuth{text}, true};
}

}  // namespace velmorine::connection_config

#endif
