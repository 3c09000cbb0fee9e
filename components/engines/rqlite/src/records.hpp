// The records of rqlite's replies, as read from JSON: unknown members are
// skipped at every level, a repeated member fails; members of a result are
// all optional (null counts as absent), the others required.
#pragma once

#include <json/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::rqlite {

// One statement's outcome. As no member is required, `{}` decodes to a result with nothing set,
// which is how a transaction's reply of `{"results":[{},{}]}` can be read.
struct RqliteResult {
  std::optional<std::string> error;
  std::optional<std::vector<std::string>> columns;
  std::optional<std::vector<std::string>> types;
  // Rows of cells kept as JSON until a reader converts them, because a cell need not be a scalar:
  // in `[[[104,105],1.5]]` the single row has two cells, the first a blob given as its bytes.
  std::optional<std::vector<std::vector<json::Value>>> values;
  // Unsigned, so a reply of -1 fails to decode instead of wrapping to a huge count.
  std::optional<std::uint64_t> rows_affected;
  std::optional<float> time;  // seconds
};

// The list must be present but may be empty. `{}` fails to decode, while `{"results":[]}` decodes
// and leaves the judgement to the caller: a select refuses it, a transaction accepts it.
struct RqliteBody {
  std::vector<RqliteResult> results;
};

struct RqliteBuild {
  std::string version;
};
struct RqliteSqlite3 {
  std::string version;
};
struct RqliteStore {
  RqliteSqlite3 sqlite3;
};
// The part of the /status reply that the version text is made from, `build.version` and
// `store.sqlite3.version`. A reply without `store` fails to decode rather than giving half a text.
struct RqliteStatus {
  RqliteBuild build;
  RqliteStore store;
};

}  // namespace velmorine::engines::rqlite

namespace velmorine::json {

// The quoted keys are the names on the wire. Renaming a member leaves them alone; changing a key
// changes which replies can be read.
template <>
struct Schema<engines::rqlite::RqliteResult> : Record<engines::rqlite::RqliteResult> {
  using R = engines::rqlite::RqliteResult;
  static constexpr std::string_view name = "RqliteResult";
  static constexpr auto fields = std::tuple{field("error", &R::error),         field("columns", &R::columns),
                                            field("types", &R::types),         field("values", &R::values),
                                            field("rows_affected", &R::rows_affected), field("time", &R::time)};
};

template <>
struct Schema<engines::rqlite::RqliteBody> : Record<engines::rqlite::RqliteBody> {
  using R = engines::rqlite::RqliteBody;
  static constexpr std::string_view name = "RqliteBody";
  static constexpr auto fields = std::tuple{field("results", &R::results)};
};

template <>
struct Schema<engines::rqlite::RqliteBuild> : Record<engines::rqlite::RqliteBuild> {
  using R = engines::rqlite::RqliteBuild;
  static constexpr std::string_view name = "Build";
  static constexpr auto fields = std::tuple{field("version", &R::version)};
};

template <>
struct Schema<engines::rqlite::RqliteSqlite3> : Record<engines::rqlite::RqliteSqlite3> {
  using R = engines::rqlite::RqliteSqlite3;
  static constexpr std::string_view name = "Sqlite3";
  static constexpr auto fields = std::tuple{field("version", &R::version)};
};

template <>
struct Schema<engines::rqlite::RqliteStore> : Record<engines::rqlite::RqliteStore> {
  using R = engines::rqlite::RqliteStore;
  static constexpr std::string_view name = "Store";
  static constexpr auto fields = std::tuple{field("sqlite3", &R::sqlite3)};
};

template <>
struct Schema<engines::rqlite::RqliteStatus> : Record<engines::rqlite::RqliteStatus> {
  using R = engines::rqlite::RqliteStatus;
  static constexpr std::string_view name = "RqliteStatus";
  static constexpr auto fields = std::tuple{field("build", &R::build), field("store", &R::store)};
};

}  // namespace velmorine::json
