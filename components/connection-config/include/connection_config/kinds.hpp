// The connection kinds in one table: each kind's display name, the name
// its descriptions use, an accepted second name, whether it is an SQL engine
// or a key-value store, the SQL dialect its statements are read in, how its
// string literals are quoted, its default ports, whether its record names
// a file on this machine and the wire protocol it shares with other kinds.
// The rows come from kinds.inc, one line per kind; every other list of kinds
// (the enumerations here, the records' variant, the JSON tags, the statement
// helpers' `db` names) is derived from them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A switch over the kinds (or any enumeration) that misses a case is an
// error, not a warning, in every unit that knows the kinds: a new kind then
// cannot be silently skipped by a switch written for the old ones. This
// holds from here to the end of the unit; other warnings stay warnings.
#pragma GCC diagnostic error "-Wswitch"

namespace velmorine::connection_config {

enum class ConnectionKind : std::uint8_t {
#define VELMORINE_KIND(E, ...) E,
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND
};

enum class KindFamily : std::uint8_t { Sql, KeyValue };

// The nine dialects the lexer and the statement recogniser know.
enum class Dialect : std::uint8_t {
  SQLite,
  PostgreSQL,
  MySQL,
  SqlServer,
  ClickHouse,
  BigQuery,
  Ansi,
  Databricks,
  DuckDB,
};

// Standard SQL ends a literal only at a single quote; the engines that also
// read a backslash as an escape inside literals need it doubled too.
enum class LiteralStyle : std::uint8_t { Standard, BackslashEscapes };

// Whether a kind's record names a database file on this machine (SQLite,
// DuckDB and the like) or reaches a server or a service.
enum class KindLocation : std::uint8_t { Network, File };

// The client protocol that a family of servers shares, for the kinds reached
// over one: the forms offer its rows and one engine serves its kinds. Own
// for a kind with a protocol, a service or a file of its own.
enum class Wire : std::uint8_t { Postgres, MySql, Presto, Redis, Own };

struct KindInfo {
  ConnectionKind kind;
  std::string_view name;     // the display name and JSON tag; the writer always uses it
  std::string_view variant;  // the name inside descriptions ("ConnectionConfig::ManticoreSearch")
  std::string_view alias;    // a second name a reader accepts; empty for none
  KindFamily family;
  Dialect dialect;        // meaningful for the SQL kinds only
  LiteralStyle literal;   // meaningful for the SQL kinds only
  std::uint16_t port;        // the default port; 0 for none
  std::uint16_t https_port;  // the default port over "https" where the protocol decides; 0 for `port`
  bool file_based;           // the record names a database file on this machine
  Wire wire;
};

// In enumerator order, the SQL kinds first.
inline constexpr auto kinds = std::to_array<KindInfo>({
#define VELMORINE_KIND(E, Record, name, alias, family, dialect, literal, port, https_port, location, wire) \
  {ConnectionKind::E, name, #E, alias, KindFamily::family, Dialect::dialect, LiteralStyle::literal, port, https_port, \
   KindLocation::location == KindLocation::File, Wire::wire},
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND
});

inline constexpr std::size_t connection_kind_count = kinds.size();

inline constexpr std::size_t sql_engine_kind_count = static_cast<std::size_t>(
    std::count_if(kinds.begin(), kinds.end(), [](const KindInfo& k) { return k.family == KindFamily::Sql; }));

namespace detail {
constexpr bool kinds_in_order() {
  for (std::size_t i = 0; i < connection_kind_count; ++i) {
    if (static_cast<std::size_t>(kinds[i].kind) != i) return false;
    if ((i < sql_engine_kind_count) != (kinds[i].family == KindFamily::Sql)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::kinds_in_order(), "one row per kind, in enumerator order, the SQL kinds first");

constexpr const KindInfo& kind_info(ConnectionKind kind) { return kinds[static_cast<std::size_t>(kind)]; }

// The SQL engine kinds that the statement helpers name: the SQL rows of the
// table, at the same positions. Each enumerator takes its connection kind's
// value by name, so the two can never drift apart.
enum class SqlEngineKind : std::uint8_t {
#define VELMORINE_KIND(E, Record, name, alias, family, ...) VELMORINE_SQL_KIND_##family(E)
#define VELMORINE_SQL_KIND_Sql(E) E = static_cast<std::uint8_t>(ConnectionKind::E),
#define VELMORINE_SQL_KIND_KeyValue(E)
#include <connection_config/kinds.inc>
#undef VELMORINE_SQL_KIND_KeyValue
#undef VELMORINE_SQL_KIND_Sql
#undef VELMORINE_KIND
};

// The options record type of each kind, by enumerator; the records are
// defined in options.hpp.
#define VELMORINE_KIND(E, Record, ...) struct Record;
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND

template <ConnectionKind K>
struct KindRecord;
#define VELMORINE_KIND(E, Record, ...) \
  template <>                           \
  struct KindRecord<ConnectionKind::E> { \
    using type = Record;                \
  };
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND

constexpr const KindInfo& kind_info(SqlEngineKind kind) { return kinds[static_cast<std::size_t>(kind)]; }

// Display names in kind order.
inline constexpr auto connection_kind_names = [] {
  std::array<std::string_view, connection_kind_count> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kinds[i].name;
  return out;
}();

constexpr std::string_view display_name(ConnectionKind kind) { return kind_info(kind).name; }
constexpr std::string_view display_name(SqlEngineKind kind) { return kind_info(kind).name; }

// The names a reader accepts for a kind, in the order its unknown-variant
// error lists them: one kind's names in byte order (each alias here sorts
// just before the name it stands for).
struct AcceptedKindName {
  std::string_view name;
  ConnectionKind kind;
};
inline constexpr auto accepted_connection_kind_names = [] {
  constexpr std::size_t alias_count = static_cast<std::size_t>(
      std::count_if(kinds.begin(), kinds.end(), [](const KindInfo& k) { return !k.alias.empty(); }));
  std::array<AcceptedKindName, connection_kind_count + alias_count> out{};
  std::size_t n = 0;
  for (const auto& k : kinds) {
    if (!k.alias.empty() && k.alias < k.name) out[n++] = {k.alias, k.kind};
    out[n++] = {k.name, k.kind};
    if (!k.alias.empty() && !(k.alias < k.name)) out[n++] = {k.alias, k.kind};
  }
  return out;
}();

// The SQL engine of a connection kind; none for the key-value stores.
constexpr std::optional<SqlEngineKind> sql_engine_kind(ConnectionKind kind) {
  if (kind_info(kind).family != KindFamily::Sql) return std::nullopt;
  return static_cast<SqlEngineKind>(kind);
}

// The port a kind connects to when its record gives none; `https` picks the
// TLS port of the kinds whose protocol decides. None for kinds without one.
constexpr std::optional<std::uint16_t> default_port(ConnectionKind kind, bool https = false) {
  const auto& info = kind_info(kind);
  if (https && info.https_port != 0) return info.https_port;
  if (info.port == 0) return std::nullopt;
  return info.port;
}

// Exact, byte-for-byte lookups without error text; the reading entry points
// with the system's error texts are in read.hpp.
std::optional<ConnectionKind> find_connection_kind(std::string_view name);
std::optional<SqlEngineKind> find_sql_engine_kind(std::string_view name);

}  // namespace velmorine::connection_config
