// The exchanges of the PostgreSQL family: each holds the client's lock for
// the simple query alone and decodes after letting it go, except where the
// rows go to a sink as they arrive (the decoding then overlaps the server's
// sending, under the lock that the reading holds anyway).
#include <database/run.hpp>
#include <engines/postgres/postgres.hpp>

#include <chrono>

namespace velmorine::engines::postgres {

namespace {

using Results = std::vector<pgsq::SimpleQueryResult>;

// Sends the text and waits for all its results. The guard lives in this coroutine's frame, so the
// lock is let go when the coroutine ends and callers decode without it. An observer, when given,
// is shown rows during the exchange, so it must stay alive until this returns.
awaitable<Result<Results, pgsq::PgsqError>> exchange(PostgresConnection conn, std::string sql,
                                                     pgsq::RowObserver* observer = nullptr) {
  auto guard = co_await conn.mutex().lock();
  auto results = co_await pgsq::simple_query(conn.client(), std::move(sql), observer);
  // Comes before any look at the outcome, and under the lock, because a failed exchange too can
  // leave the client with another backend or with none.
  conn.note_backend();
  co_return results;
}

// One text may hold several statements; this picks the first that gave a row set, so "SELECT 1;
// SELECT 2" yields the rows of the first. The pointer points into `results` and is good only as
// long as that vector is; null means that no statement gave rows.
pgsq::RowSet* first_row_set(Results& results) {
  for (auto& r : results)
    if (auto* set = std::get_if<pgsq::RowSet>(&r)) return set;
  return nullptr;
}

}  // namespace

awaitable<Result<PostgresConnection, DatabaseError>> postgres_open(pgsq::PgsqConfig config) {
  auto client = co_await pgsq::pgsq_connect(std::move(config));
  if (!client) co_return fail(pgsq_error(client.error()));
  co_return PostgresConnection(std::move(*client));
}

// Opens a connection for this one query and lets go of it on return, so no session is needed to
// ask for the version.
awaitable<Result<std::string, DatabaseError>> postgres_version(pgsq::PgsqConfig config) {
  auto conn = co_await postgres_open(std::move(config));
  if (!conn) co_return fail(std::move(conn.error()));
  auto rows = co_await postgres_select(*conn, "SELECT version();");
  if (!rows) co_return fail(std::move(rows.error()));
  co_return database::first_string_result(std::move(*rows));
}

awaitable<Result<cell::Rows, DatabaseError>> postgres_select(PostgresConnection conn, std::string sql) {
  auto results = co_await exchange(conn, std::move(sql));
  if (!results) co_return fail(pgsq_error(results.error()));
  auto* set = first_row_set(*results);
  // A text without a row set, such as a lone UPDATE, is a success with no rows.
  if (!set) co_return cell::Rows{};
  auto rows = pgsq::take_decoded_rows(*set);
  if (!rows) co_return fail(pgsq_decode_error(rows.error()));
  co_return std::move(*rows);
}

// Hands over the rows still raw. A value that cannot be decoded therefore fails later, when the
// cursor reaches its row, and not in this call.
awaitable<Result<RowCursor, DatabaseError>> postgres_select_cursor(PostgresConnection conn, std::string sql) {
  auto results = co_await exchange(conn, std::move(sql));
  if (!results) co_return fail(pgsq_error(results.error()));
  auto* set = first_row_set(*results);
  if (!set) co_return RowCursor();
  co_return row_cursor(std::move(*set));
}

namespace {

struct TimedResults {
  Results results;
  // In whole milliseconds, rounded down: an exchange of 1.9 ms counts as 1.
  std::uint32_t duration = 0;
};

// `rows`, when given, is shown the first row set as it arrives; the time it
// spends converting them is not the exchange's.
awaitable<Result<TimedResults, pgsq::PgsqError>> timed_exchange(PostgresConnection conn, std::string sql,
                                                                RowsToSink* rows = nullptr) {
  auto guard = co_await conn.mutex().lock();
  // Started once the lock is held: waiting for another command is not
  // this query's time.
  const auto started = std::chrono::steady_clock::now();
  auto results = co_await pgsq::simple_query(conn.client(), std::move(sql), rows);
  auto elapsed = std::chrono::steady_clock::now() - started;
  // Rows are converted inside the exchange, so their time is in `elapsed` and has to come out
  // again: 2050 ms with 2000 ms spent in the sink leaves 50. Rows converted later by `finish` fall
  // after the clock was read and need no correction.
  if (rows) elapsed -= rows->busy();
  conn.note_backend();
  if (!results) co_return fail(std::move(results.error()));
  co_return TimedResults{std::move(*results),
                         static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
}

// Adds up the counts of all completed commands in the text: two that report 3 and 2 give 5. Row
// sets themselves add nothing.
std::uint64_t rows_affected(const Results& results) {
  std::uint64_t affected = 0;  // wraps, as unsigned sums do
  for (const auto& r : results)
    if (const auto* done = std::get_if<pgsq::CommandCompleteResult>(&r)) affected += done->count;
  return affected;
}

}  // namespace

// Unlike the sink form, this keeps the raw rows of the first row set for the cursor to decode; any
// later row sets are dropped with the results.
awaitable<Result<QueryCursor, DatabaseError>> postgres_query_cursor(PostgresConnection conn, std::string sql) {
  auto timed = co_await timed_exchange(conn, std::move(sql));
  if (!timed) co_return fail(pgsq_error(timed.error()));

  QueryCursor out;
  out.rows_affected = rows_affected(timed->results);
  out.duration = timed->duration;
  if (auto* set = first_row_set(timed->results)) {
    // Named from a copy: the cursor's decoder still reads the columns.
    out.columns = pgsq::pg_type_name(set->columns);
    out.rows = row_cursor(std::move(*set));
  }
  co_return out;
}

awaitable<Result<void, DatabaseError>> postgres_select_into(PostgresConnection conn, std::string sql,
                                                           database::RowSink& sink) {
  // The exchange holds a pointer to this observer, and the observer a reference to the caller's
  // sink, so the sink must outlive the awaited call.
  RowsToSink rows(sink);
  auto results = co_await exchange(conn, std::move(sql), &rows);
  if (!results) co_return fail(pgsq_error(results.error()));
  if (auto* set = first_row_set(*results)) {
    // Converts the rows that had not yet been shown to the observer, and returns a decoding error
    // kept from earlier. Such an error does not stop the exchange, and the sink keeps what it got
    // before it: a refusal at row 4 leaves three rows there.
    if (auto refused = rows.finish(*set)) co_return fail(pgsq_decode_error(*refused));
  }
  co_return Result<void, DatabaseError>{};
}

awaitable<Result<database::QueryEnd, DatabaseError>> postgres_query_into(PostgresConnection conn, std::string sql,
                                                                        database::RowSink& sink) {
  RowsToSink rows(sink);
  auto timed = co_await timed_exchange(conn, std::move(sql), &rows);
  if (!timed) co_return fail(pgsq_error(timed.error()));

  database::QueryEnd out;
  out.rows_affected = rows_affected(timed->results);
  out.duration = timed->duration;
  if (auto* set = first_row_set(timed->results)) {
    if (auto refused = rows.finish(*set)) co_return fail(pgsq_decode_error(*refused));
    // The columns can be moved here, since `finish` has decoded the last row that needed them.
    out.columns = pgsq::pg_type_name(std::move(set->columns));
  }
  co_return out;
}

// Row sets are dropped undecoded, so success means that the exchange itself went through.
awaitable<Result<void, DatabaseError>> postgres_execute(PostgresConnection conn, std::string sql) {
  auto results = co_await exchange(conn, std::move(sql));
  if (!results) co_return fail(pgsq_error(results.error()));
  co_return Result<void, DatabaseError>{};
}

// Runs on a connection of its own, made from the same configuration, so a long batch does not hold
// the lock of `conn`. Session state set on `conn` by earlier commands, such as temporary tables,
// is not visible to it.
awaitable<Result<void, DatabaseError>> postgres_batch_insert(PostgresConnection conn,
                                                             database::StatementSource statements) {
  auto client = co_await pgsq::pgsq_connect(conn.config());
  if (!client) co_return fail(pgsq_error(client.error()));
  // The next statement is asked for after the previous one has succeeded, so a large batch need
  // not be in memory at once. The first failure ends the loop and leaves the rest of the source
  // unread.
  while (auto sql = statements()) {
    auto ran = co_await pgsq::execute_simple_query(*client, std::move(*sql));
    if (!ran) co_return fail(pgsq_error(ran.error()));
  }
  co_return Result<void, DatabaseError>{};
}

// Takes no lock: the statement to be cancelled holds it until it ends, so waiting for it would
// make the request come too late. Without a known backend there is nothing to cancel.
awaitable<void> postgres_cancel_running(PostgresConnection conn) {
  auto backend = conn.backend();
  if (!backend) co_return;
  auto sent = co_await pgsq::pgsq_cancel_request(conn.config(), *backend);
  (void)sent;  // the statement's own failure is what the command reports
}

}  // namespace velmorine::engines::postgres
