// simple_query: the exchange, column naming with the per-connection cache, and
// the replacement of a connection that fell out of step.
#include <pgsq/client.hpp>

#include <runtime/ids.hpp>

#include <exception>
#include <new>

namespace velmorine::pgsq {
namespace {

// The name of a type outside the built-in table, from the cache or one lookup.
awaitable<Result<std::string, PgsqError>> lookup_type_name(PgClient& client, std::uint32_t oid) {
  auto& cache = client.type_name_cache();
  if (auto it = cache.find(oid); it != cache.end()) co_return it->second;
  auto found = co_await execute_simple_query(client, "SELECT typname FROM pg_type WHERE oid = " + std::to_string(oid));
  if (!found) {
    // The lookup only reads, and the caller's statement had its answer.
    auto e = std::move(found.error());
    e.answer_lost = false;
    co_return fail(std::move(e));
  }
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

bool all_types_built_in(const std::vector<RawQueryResult>& raw) {
  for (const auto& entry : raw) {
    if (const auto* set = std::get_if<RawRowSet>(&entry)) {
      for (const auto& field : set->columns)
        if (!builtin_type_name(field.type_oid)) return false;
    }
  }
  return true;
}

// Looks up, in column order, every type outside the built-in table that the
// cache does not know yet.
awaitable<Result<void, PgsqError>> look_up_unknown_types(PgClient& client, const std::vector<RawQueryResult>& raw) {
  for (const auto& entry : raw) {
    if (const auto* set = std::get_if<RawRowSet>(&entry)) {
      for (const auto& field : set->columns) {
        if (builtin_type_name(field.type_oid)) continue;
        if (auto name = co_await lookup_type_name(client, field.type_oid); !name) co_return fail(name.error());
      }
    }
  }
  co_return Result<void, PgsqError>{};
}

// One column named: the built-in table, else the cache.
PgColumn named_column(PgClient& client, FieldDescription& field) {
  PgColumn column{std::move(field.name), {}, field.type_oid, field.format == 0};
  if (builtin_type_name(field.type_oid)) {
    column.type.value = PgColumnType::Known{field.type_oid};
  } else {
    column.type.value = PgColumnType::Named{client.type_name_cache().at(field.type_oid)};
  }
  return column;
}

// Names every column (the cache holds every other type of `raw` by now).
std::vector<SimpleQueryResult> name_columns(PgClient& client, std::vector<RawQueryResult>& raw) {
  std::vector<SimpleQueryResult> results;
  results.reserve(raw.size());
  for (auto& entry : raw) {
    if (auto* done = std::get_if<CommandCompleteResult>(&entry)) {
      results.emplace_back(*done);
      continue;
    }
    auto& set = std::get<RawRowSet>(entry);
    RowSet named;
    named.columns.reserve(set.columns.size());
    for (auto& field : set.columns) named.columns.push_back(named_column(client, field));
    named.rows = std::move(set.rows);
    results.emplace_back(std::move(named));
  }
  return results;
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

std::optional<std::vector<PgColumn>> columns_named_now(PgClient& client, const std::vector<FieldDescription>& fields) {
  const auto& cache = client.type_name_cache();
  for (const auto& field : fields)
    if (!builtin_type_name(field.type_oid) && !cache.contains(field.type_oid)) return std::nullopt;
  std::vector<PgColumn> columns;
  columns.reserve(fields.size());
  for (FieldDescription field : fields) columns.push_back(named_column(client, field));
  return columns;
}

awaitable<Result<std::vector<SimpleQueryResult>, PgsqError>> simple_query(PgClient& client, std::string sql,
                                                                          RowObserver* observer) {
  // An earlier call broke off and could not reopen: the old stream is never
  // used again, so this call reopens first or answers with why it cannot.
  if (!client.in_step()) {
    if (auto reopened = co_await reopen(client); !reopened) co_return fail(reopened.error());
  }
  // The exchange, then the naming; only a type outside the built-in table
  // costs a lookup (and a coroutine).
  std::optional<Result<std::vector<SimpleQueryResult>, PgsqError>> named;
  // Whatever throws inside the exchange (memory running out, an observer's
  // own failure) leaves the stream in the middle of an answer: the
  // connection is replaced as after any other broken exchange.
  std::exception_ptr thrown;
  try {
    auto raw = co_await execute_simple_query(client, std::move(sql), observer);
    if (!raw) {
      named.emplace(fail(std::move(raw.error())));
    } else if (all_types_built_in(*raw)) {
      named.emplace(name_columns(client, *raw));
    } else if (auto looked_up = co_await look_up_unknown_types(client, *raw); !looked_up) {
      named.emplace(fail(std::move(looked_up.error())));
    } else {
      named.emplace(name_columns(client, *raw));
    }
  } catch (const std::bad_alloc&) {
    named.reset();
    named.emplace(fail(PgsqError::too_large("Result too large: there is not enough memory for its rows")));
  } catch (...) {
    thrown = std::current_exception();
  }
  if (thrown) {
    // Not this client's to turn into an answer; the next call reopens first.
    client.close_out_of_step();
    std::rethrow_exception(thrown);
  }
  auto& result = *named;
  // Whether the stream is still in step decides, which the kind says and the
  // cause does not: an ErrorResponse was read whole, even one that announces
  // the end of the session (57P01, a lost connection by cause: the next
  // exchange finds the stream closed and replaces it), while an answer
  // abandoned at the client's own bound (TooLarge, unclassified) leaves the
  // stream in its middle.
  if (result || result.error().kind == PgsqError::Kind::Server) co_return std::move(result);
  // The stream is out of step (or gone): put a fresh connection in its place.
  // The statement's own failure is the answer whether or not one opens: a
  // reconnect's failure would hide what became of the statement (a lost
  // COMMIT's answer), and the next call reopens first when none did. The
  // statement itself is never sent again.
  client.close_out_of_step();
  (void)co_await reopen(client);
  co_return std::move(result);
}

}  // namespace velmorine::pgsq
