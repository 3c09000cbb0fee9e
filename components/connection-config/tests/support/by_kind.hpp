// Expected results written per group of kinds, for the kinds whose
// behaviour is pinned: the 27 listed in known_kinds. Every table must name
// each of them exactly once, so none slips through a table untested:
// expand() fails the test on a kind named twice or a known kind not named.
// A kind added to the table of kinds since is not named in these tables; the
// tests derived from the table and from its sample (samples.hpp) cover it.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <connection_config/kinds.hpp>

namespace conncfg_test {

// The kinds whose expectations are pinned, in kind order.
inline constexpr auto known_kinds = [] {
  using K = velmorine::connection_config::ConnectionKind;
  return std::to_array<K>({K::SQLite, K::SQLCipher, K::PostgreSQL, K::PGlite, K::CockroachDB, K::QuestDB, K::MySQL,
                           K::MariaDB, K::ManticoreSearch, K::MSSQL, K::ClickHouse, K::ChDB, K::Databend,
                           K::BigQuery, K::Trino, K::Presto, K::Databricks, K::DuckDB, K::Turso, K::Rqlite,
                           K::Korvanta, K::CloudflareD1, K::WorkersAnalyticsEngine, K::R2Sql, K::CloudflareKv,
                           K::Redis, K::S3});
}();

inline bool is_known(velmorine::connection_config::ConnectionKind kind) {
  return std::find(known_kinds.begin(), known_kinds.end(), kind) != known_kinds.end();
}

// Whether a name (or alias) is one of a known kind.
inline bool is_known_name(std::string_view name) {
  auto kind = velmorine::connection_config::find_connection_kind(name);
  return kind && is_known(*kind);
}

template <class T>
using ByKind = std::vector<std::pair<std::vector<velmorine::connection_config::ConnectionKind>, T>>;

// The expected value of every kind, in kind order, empty for a kind that is
// not known; none when the table is not complete (the failure names the
// kinds).
template <class T>
std::optional<std::array<std::optional<T>, velmorine::connection_config::connection_kind_count>> expand(
    const ByKind<T>& table) {
  namespace cc = velmorine::connection_config;
  std::array<std::optional<T>, cc::connection_kind_count> seen;
  bool complete = true;
  for (const auto& [kinds, expected] : table) {
    for (auto kind : kinds) {
      auto& slot = seen[static_cast<std::size_t>(kind)];
      if (slot) {
        ADD_FAILURE() << cc::display_name(kind) << " is named twice";
        complete = false;
      }
      slot = expected;
    }
  }
  std::string missing;
  for (auto kind : known_kinds)
    if (!seen[static_cast<std::size_t>(kind)]) missing += (missing.empty() ? "" : ", ") + std::string(cc::display_name(kind));
  if (!missing.empty()) {
    ADD_FAILURE() << "not named: " << missing;
    complete = false;
  }
  if (!complete) return std::nullopt;
  return seen;
}

}  // namespace conncfg_test
