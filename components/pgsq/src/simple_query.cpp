// simple_query: the exchange, column naming with the per-connection cache, and
// the replacement of a connection that fell out of step.
#include <pgsq/client.hpp>

#include <runtime/ids.hpp>

namespace velmorine::pgsq {
namespace {

// The name of a type outside the built-in table, from the cache or one lookup.
awaitable<Result<std::string, PgsqError>> lookup_type_name(PgClient& client, std::uint32_t oid) {
  auto& cache = client.type_name_cache();
  if (auto it = cache.find(oid); it != cache.end()) co_return it->second;
  auto found = co_await execute_simple_query(client, "SELECT typname FROM pg_type WHERE oid = " + std::to_string(oid));
  if (!found) co_return fail(found.error());
  std::string name;
  if (!found->empty()) {
    if (auto* set = std::get_if<RawRowSet>(&found->front()); set && !set->rows.empty() && set->rows[0].size() > 0 &&
                                                            !set->rows[0].is_null(0)) {
      name = runtime::utf8_lossy(set->rows[0].text(0));
    }
  }
  cache.emplace(oid, name);
  co_return name;
}

awaitable<Result<std::vector<SimpleQueryResult>, PgsqError>> exchange_and_name(PgClient& client, std::string sql) {
  auto raw = co_await execute_simple_query(client, std::move(sql));
  if (!raw) co_return fail(raw.error());
  std::vector<SimpleQueryResult> results;
  results.reserve(raw->size());
  for (auto& entry : *raw) {
    if (auto* done = std::get_if<CommandCompleteResult>(&entry)) {
      results.emplace_back(*done);
      continue;
    }
    auto& set = std::get<RawRowSet>(entry);
    RowSet named;
    named.columns.reserve(set.columns.size());
    for (auto& field : set.columns) {
      PgColumn column{std::move(field.name), {}, field.type_oid, field.format == 0};
      if (builtin_type_name(field.type_oid)) {
        column.type.value = PgColumnType::Known{field.type_oid};
      } else {
        auto name = co_await lookup_type_name(client, field.type_oid);
        if (!name) co_return fail(name.error());
        column.type.value = PgColumnType::Named{std::move(*name)};
      }
      named.columns.push_back(std::move(column));
    }
    named.rows = std::move(set.rows);
    results.emplace_back(std::move(named));
  }
  co_return results;
}

// A fresh connection from the client's own configuration in place of the
// old one; the connect error when none opens (the client stays as it was).
awaitable<Result<void, PgsqError>> reopen(PgClient& client) {
  auto fresh = co_await pgsq_connect(client.config());
  if (!fresh) co_return fail(fresh.error());
  client = std::move(*fresh);
  co_return Result<void, PgsqError>{};
}

}  // namespace

awaitable<Result<std::vector<SimpleQueryResult>, PgsqError>> simple_query(PgClient& client, std::string sql) {
  // An earlier call broke off and could not reopen: the old stream is never
  // used again, so this call reopens first or answers with why it cannot.
  if (!client.in_step()) {
    if (auto reopened = co_await reopen(client); !reopened) co_return fail(reopened.error());
  }
  auto result = co_await exchange_and_name(client, std::move(sql));
  if (result || result.error().kind == PgsqError::Kind::Server) co_return result;
  // The stream is out of step (or gone): put a fresh connection in its place.
  client.close_out_of_step();
  if (auto reopened = co_await reopen(client); !reopened) co_return fail(reopened.error());
  co_return result;
}

}  // namespace velmorine::pgsq
