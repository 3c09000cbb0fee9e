// ConnectionConfig: which of the kinds a connection is, with that kind's
// options record. The variant's index is the kind's index, so the kind and
// the record can never disagree; PostgreSQL and CockroachDB both hold a
// PostgresConfig, MySQL and MariaDB both a MySqlConfig (kinds.inc names each
// kind's record).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

#include <connection_config/kinds.hpp>
#include <connection_config/options.hpp>

namespace velmorine::connection_config {

namespace detail {
template <class Kinds>
struct OptionsVariant;
template <std::size_t... I>
struct OptionsVariant<std::index_sequence<I...>> {
  using type = std::variant<typename KindRecord<static_cast<ConnectionKind>(I)>::type...>;
};
}  // namespace detail

// One alternative per kind, at the kind's position, holding its record.
using ConnectionOptions = detail::OptionsVariant<std::make_index_sequence<connection_kind_count>>::type;

static_assert(std::variant_size_v<ConnectionOptions> == connection_kind_count);

// The record type a kind holds.
template <ConnectionKind K>
using OptionsOf = std::variant_alternative_t<static_cast<std::size_t>(K), ConnectionOptions>;

struct ConnectionConfig {
  ConnectionOptions options;

  ConnectionConfig() : options(std::in_place_index<0>) {}
  explicit ConnectionConfig(ConnectionOptions o) : options(std::move(o)) {}

  // Builds the configuration of kind K: of<ConnectionKind::MariaDB>(MySqlConfig{...}).
  template <ConnectionKind K>
  static ConnectionConfig of(OptionsOf<K> record) {
    return ConnectionConfig(
        ConnectionOptions(std::in_place_index<static_cast<std::size_t>(K)>, std::move(record)));
  }

  ConnectionKind kind() const { return static_cast<ConnectionKind>(options.index()); }
  std::string_view type_name() const { return display_name(kind()); }

  template <ConnectionKind K>
  OptionsOf<K>& get() { return std::get<static_cast<std::size_t>(K)>(options); }
  template <ConnectionKind K>
  const OptionsOf<K>& get() const { return std::get<static_cast<std::size_t>(K)>(options); }

  // The record when it is of type R, whatever kind holds it (PostgresConfig
  // for PostgreSQL and CockroachDB alike); null otherwise.
  template <class R>
  const R* options_if() const {
    return std::visit(
        [](const auto& record) -> const R* {
          if constexpr (std::is_same_v<std::decay_t<decltype(record)>, R>) return &record;
          else return nullptr;
        },
        options);
  }
  template <class R>
  R* options_if() {
    return const_cast<R*>(std::as_const(*this).template options_if<R>());
  }

  bool operator==(const ConnectionConfig&) const = default;
};

// One stored connection as the pages see it.
struct ConnectionItemResult {
  std::string cid;
  std::string name;
  ConnectionConfig config;
  bool operator==(const ConnectionItemResult&) const = default;
};

}  // namespace velmorine::connection_config
