// The entry points of reading, and every kind's record reader instantiated
// once per reading source. Split into one unit per source the readers cost
// nearly twice the compile time in all (the JSON templates are generated again
// in each), for a lower peak of compiler memory; one unit is the cheaper build.
#include <connection_config/read.hpp>

#include <array>
#include <utility>

#include <connection_config/json_schema.hpp>

#include "read_kind.hpp"

namespace velmorine::connection_config {

namespace {

// Reads the record of kind I from `src` into the configuration of kind I.
template <std::size_t I, class Src>
ReadResult<ConnectionConfig> read_kind(Src& src) {
  // KindOptions<I> stands around the bare record so that this call lands in the reader defined in
  // read_kind.hpp, whose instantiations are at the foot of the file.
  auto options = json::read<json::cc_json_detail::KindOptions<I>>(src);
  if (!options) return fail(std::move(options.error()));
  // The alternative is picked by position, which stays unambiguous where two kinds hold the same
  // record type.
  return ConnectionConfig(ConnectionOptions(std::in_place_index<I>, std::move(options->record)));
}

template <class Src, std::size_t... I>
ReadResult<ConnectionConfig> read_options(ConnectionKind kind, Src& src, std::index_sequence<I...>) {
  using Reader = ReadResult<ConnectionConfig> (*)(Src&);
  static constexpr std::array<Reader, sizeof...(I)> readers = {&read_kind<I, Src>...};
  return readers[static_cast<std::size_t>(kind)](src);
}

template <class Src>
ReadResult<ConnectionConfig> read_options(ConnectionKind kind, Src& src) {
  return read_options(kind, src, std::make_index_sequence<connection_kind_count>{});
}

// Built on the first call and kept in a static, because the returned span only points at the
// array. Aliases are listed too, as the lookup accepts them.
std::span<const std::string_view> accepted_kind_texts() {
  static const auto names = [] {
    std::array<std::string_view, accepted_connection_kind_names.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = accepted_connection_kind_names[i].name;
    return out;
  }();
  return names;
}

// The same leading entries that find_sql_engine_kind searches, so the error lists just the names
// it would accept.
std::span<const std::string_view> sql_engine_names() {
  return std::span<const std::string_view>(connection_kind_names.data(), sql_engine_kind_count);
}

}  // namespace

ReadResult<ConnectionConfig> connection_config_from_value(const json::Value& argument) {
  return json::from_value<ConnectionConfig>(argument);
}

ReadResult<ConnectionConfig> connection_config_from_json(std::string_view stored_text) {
  return json::from_json<ConnectionConfig>(stored_text);
}

ReadResult<ConnectionConfig> connection_options_from_value(ConnectionKind kind, const json::Value& options) {
  json::ValueSource src(options);
  return read_options(kind, src);
}

// The caller owns the reader and must have placed it at the options. An error goes through the
// reader's fix_position before it is returned, a step the json::Value roads do without.
ReadResult<ConnectionConfig> connection_options_from_json(ConnectionKind kind, json::TextReader& reader) {
  json::TextSource src(reader);
  auto config = read_options(kind, src);
  if (!config) return fail(reader.fix_position(std::move(config.error())));
  return config;
}

ReadResult<ConnectionConfig> connection_config_from_content(ConnectionKind kind, const json::Value& held_options) {
  json::ContentSource src(held_options);
  return read_options(kind, src);
}

ReadResult<ConnectionItemResult> connection_item_result_from_value(const json::Value& argument) {
  return json::from_value<ConnectionItemResult>(argument);
}

ReadResult<ConnectionKind> connection_kind_from_name(std::string_view name) {
  if (auto kind = find_connection_kind(name)) return *kind;
  return fail(json::unknown_variant(name, accepted_kind_texts()));
}

// An unknown name is reported even if the value is wrong as well. With a known name, a missing
// value and a JSON null both pass, while the value 5 fails as an invalid type where a unit was
// expected.
ReadResult<SqlEngineKind> db_kind_from_variant(std::string_view name, const json::Value* value) {
  auto kind = find_sql_engine_kind(name);
  if (!kind) return fail(json::unknown_variant(name, sql_engine_names()));
  // The value is looked at only once the name has matched.
  if (value && !value->is_null()) return fail(json::invalid_type(json::describe(*value), "unit"));
  return *kind;
}

ReadResult<SqlEngineKind> db_kind_from_value(const json::Value& argument) {
  return json::from_value<SqlEngineKind>(argument);
}

ReadResult<std::optional<ProxyConfig>> proxy_config_from_value(const json::Value& proxy) {
  return json::from_value<std::optional<ProxyConfig>>(proxy);
}

ReadResult<std::optional<ProxyConfig>> proxy_config_from_json(json::TextReader& reader) {
  json::TextSource src(reader);
  auto proxy = json::read<std::optional<ProxyConfig>>(src);
  if (!proxy) return fail(reader.fix_position(std::move(proxy.error())));
  return proxy;
}

ReadResult<ProxyConfig> proxy_config_from_content(const json::Value& proxy) {
  return json::from_content<ProxyConfig>(proxy);
}

}  // namespace velmorine::connection_config

// kinds.inc expands VELMORINE_KIND for the kinds, so each round of define, include and undef
// instantiates their readers for one source. The lines stand outside the namespace because an
// explicit instantiation must sit in a namespace that encloses its template, here velmorine::json.
#define VELMORINE_KIND(E, ...) VELMORINE_READ_KIND(E, velmorine::json::TextSource)
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND
#define VELMORINE_KIND(E, ...) VELMORINE_READ_KIND(E, velmorine::json::ValueSource)
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND
#define VELMORINE_KIND(E, ...) VELMORINE_READ_KIND(E, velmorine::json::ContentSource)
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND
