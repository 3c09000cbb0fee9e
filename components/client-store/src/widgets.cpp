/*
 * Stores dashboard widgets: their size, position and JSON config. The writing coroutines take the
 * store lock and pass SQL with a mixed list of texts and integers to one function that binds and
 * executes it. Listing goes through widget_from_row instead. Configs are turned into text before
 * the lock is requested, so it isn't held during that work.
 */
#include <client_store/widgets.hpp>

#include "statement.hpp"

#include <initializer_list>

namespace velmorine::client_store {

namespace {

// Binds the values to ?1, ?2, ... in order and runs the statement. Sizes and
// positions go in as 64-bit integers holding the unsigned value.
using Param = std::variant<std::string_view, std::int64_t>;

StoreResult<void> run(sqlite3* db, const char* sql, std::initializer_list<Param> params) {
  auto s = Statement::prepare(db, sql);
  if (!s) return fail(s.error());
  int i = 1;
  for (const Param& p : params) {
    // The alternative held by the Param picks the bind call. Text is copied by bind_text, so the
    // views only need to last for this call.
    auto r = std::holds_alternative<std::int64_t>(p) ? s->bind_int64(i, std::get<std::int64_t>(p))
                                                     : s->bind_text(i, std::get<std::string_view>(p));
    if (!r) return r;
    ++i;
  }
  return s->execute();
}

// Sorts by squared distance from the origin, which gives the same order as the real distance: a
// widget at (3, 4) scores 25 and comes before one at (0, 6) with 36. Equal distances have no fixed
// order.
StoreResult<std::vector<WidgetItem>> run_widget_list(sqlite3* db, const std::string& cid) {
  auto s = Statement::prepare(
      db, "SELECT wid, width, height, x, y, config FROM dashboard WHERE cid = ?1 ORDER BY (x * x + y * y) ASC");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, cid); !r) return fail(r.error());
  auto rows = widget_from_row(s->get());
  // A size or position outside the 32-bit unsigned range lands here and fails the whole list.
  if (!rows) return fail(StoreError::deserialize(rows.error()));
  return std::move(*rows);
}

// Widening keeps large values positive: 4294967295 is stored as that number and passes the U32
// check when read back.
std::int64_t wide(std::uint32_t v) { return static_cast<std::int64_t>(v); }

}  // namespace

awaitable<StoreResult<std::string>> create_widget(Client client, std::string cid, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t x, std::uint32_t y,
                                                  WidgetConfig config) {
  std::string wid = new_uuid_v4();
  const std::string text = write_widget_config(config);
  StoreResult<void> done;
  {
    auto guard = co_await lock_client_store(client);
    done = run(guard.db(),
               "INSERT INTO dashboard (wid, cid, width, height, x, y, config) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
               {wid, cid, wide(width), wide(height), wide(x), wide(y), text});
  }
  // By now the block has released the lock; the id is returned only if the insert worked.
  if (!done) co_return fail(done.error());
  co_return wid;
}

awaitable<StoreResult<std::vector<WidgetItem>>> list_widgets(Client client, std::string cid) {
  auto guard = co_await lock_client_store(client);
  co_return run_widget_list(guard.db(), cid);
}

// An unknown wid changes nothing and still succeeds, as in the other updates and the delete below.
awaitable<StoreResult<void>> update_widget_config(Client client, std::string wid, WidgetConfig config) {
  const std::string text = write_widget_config(config);
  auto guard = co_await lock_client_store(client);
  co_return run(guard.db(), "UPDATE dashboard SET config = ?1 WHERE wid = ?2", {text, wid});
}

awaitable<StoreResult<void>> update_widget_size(Client client, std::string wid, std::uint32_t width,
                                                std::uint32_t height) {
  auto guard = co_await lock_client_store(client);
  // Here wid is ?3, so it comes last in the list.
  co_return run(guard.db(), "UPDATE dashboard SET width = ?1, height = ?2 WHERE wid = ?3",
                {wide(width), wide(height), wid});
}

awaitable<StoreResult<void>> update_widget_position(Client client, std::string wid, std::uint32_t x, std::uint32_t y) {
  auto guard = co_await lock_client_store(client);
  co_return run(guard.db(), "UPDATE dashboard SET x = ?1, y = ?2 WHERE wid = ?3", {wide(x), wide(y), wid});
}

awaitable<StoreResult<void>> delete_widget(Client client, std::string wid) {
  auto guard = co_await lock_client_store(client);
  co_return run(guard.db(), "DELETE FROM dashboard WHERE wid = ?1", {wid});
}

}  // namespace velmorine::client_store
