// The exchanges of one Korvanta connection, its background reconnection and
// its release. Every exchange holds the client lock from its first written
// byte to the last byte of its reply; cells are made after the lock is gone.
#include <engines/korvanta/korvanta.hpp>

#include <database/run.hpp>
#include <korvanta/operations.hpp>

namespace velmorine::engines::korvanta {

namespace k = velmorine::korvanta;
using Slot = KorvantaConnection::Slot;

namespace {

// Under the lock: the client to use, connected again first when the last
// exchange left it broken.
awaitable<Result<KorvantaClient*, DatabaseError>> usable_client(KorvantaConnection::Shared& s) {
  auto& slot = *s.slot;
  if (slot.client) co_return &*slot.client;
  auto fresh = co_await korvanta_connect(s.settings);
  if (!fresh) co_return fail(std::move(fresh.error()));
  slot.client.emplace(std::move(*fresh));
  co_return &*slot.client;
}

// Drops the client (and so closes its stream) unless the exchange ended at a
// message boundary; an exchange abandoned half-way never reaches `in_step`.
class InFlight {
 public:
  explicit InFlight(Slot& slot) : slot_(slot) {}
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  ~InFlight() {
    if (!in_step_) slot_.client.reset();
  }
  template <class R>
  void settle(const R& result) {
    in_step_ = result.has_value() || k::leaves_stream_in_step(result.error());
  }

 private:
  Slot& slot_;
  bool in_step_ = false;
};

awaitable<void> korvanta_connect_task(KorvantaConnection conn) {
  auto& s = conn.shared();
  // Claimed before the lock is asked for: a task that finds the claim taken
  // ends at once, so a burst of failures makes one connect.
  if (s.reconnecting->exchange(true)) co_return;
  auto guard = co_await s.slot->mutex.lock();
  // A command that came first may have connected again already.
  if (!s.slot->client) {
    auto fresh = co_await korvanta_connect(s.settings);
    if (fresh) s.slot->client.emplace(std::move(*fresh));
  }
  s.reconnecting->store(false);
}

awaitable<void> korvanta_close_task(std::shared_ptr<Slot> slot) {
  auto guard = co_await slot->mutex.lock();
  if (slot->client) {
    auto closed = co_await k::korvanta_close(*slot->client);
    (void)closed;
    slot->client.reset();
  }
}

}  // namespace

KorvantaConnection::Shared::~Shared() {
  if (slot && executor) asio::co_spawn(executor, korvanta_close_task(std::move(slot)), asio::detached);
}

KorvantaConnection::KorvantaConnection(KorvantaSettings settings, KorvantaClient client, asio::any_io_executor executor)
    : shared_(std::make_shared<Shared>()) {
  shared_->settings = std::move(settings);
  shared_->slot = std::make_shared<Slot>();
  shared_->slot->client.emplace(std::move(client));
  shared_->reconnecting = std::make_shared<std::atomic<bool>>(false);
  shared_->executor = std::move(executor);
}

awaitable<Result<KorvantaConnection, DatabaseError>> korvanta_open(KorvantaSettings settings) {
  auto client = co_await korvanta_connect(settings);
  if (!client) co_return fail(std::move(client.error()));
  auto ex = co_await asio::this_coro::executor;
  co_return KorvantaConnection(std::move(settings), std::move(*client), ex);
}

// The client's own list of I/O kinds decides, not the failure's cause: a
// stream that accepted no bytes (a lost connection by cause) starts no
// reconnection, a refused or timed-out connect does, and a message the client
// cannot follow costs the client (see `InFlight`) without starting one.
KorvantaError korvanta_reconnect_on_error(const KorvantaConnection& conn, KorvantaError error) {
  if (k::is_lost_connection(error))
    asio::co_spawn(conn.shared().executor, korvanta_connect_task(conn), asio::detached);
  return error;
}

awaitable<Result<cell::QueryOutput, DatabaseError>> korvanta_adapter_query(KorvantaConnection conn, std::string sql) {
  auto& s = conn.shared();
  k::KorvantaQueryResult result;
  {
    auto guard = co_await s.slot->mutex.lock();
    auto client = co_await usable_client(s);
    if (!client) co_return fail(std::move(client.error()));
    InFlight flight(*s.slot);
    auto r = co_await k::korvanta_query(**client, std::move(sql));
    flight.settle(r);
    if (!r) co_return fail(korvanta_error(korvanta_reconnect_on_error(conn, std::move(r.error()))));
    result = std::move(*r);
  }
  cell::QueryOutput out;
  auto rows = korvanta_rows_to_values(std::move(result.values), result.columns.size());
  if (!rows) co_return fail(std::move(rows.error()));
  out.columns.reserve(result.columns.size());
  for (auto& c : result.columns) out.columns.push_back({std::move(c.name), std::move(c.datatype)});
  out.rows = std::move(*rows);
  out.rows_affected = result.rows_affected;
  out.duration = static_cast<std::uint32_t>(result.duration);
  co_return out;
}

awaitable<Result<void, DatabaseError>> korvanta_execute(KorvantaConnection conn, std::string sql) {
  auto& s = conn.shared();
  auto guard = co_await s.slot->mutex.lock();
  auto client = co_await usable_client(s);
  if (!client) co_return fail(std::move(client.error()));
  InFlight flight(*s.slot);
  auto r = co_await k::korvanta_client_execute(**client, std::move(sql));
  flight.settle(r);
  if (!r) co_return fail(korvanta_error(korvanta_reconnect_on_error(conn, std::move(r.error()))));
  co_return Result<void, DatabaseError>{};
}

awaitable<Result<void, DatabaseError>> korvanta_run_transaction(KorvantaConnection conn,
                                                                std::vector<std::string> statements) {
  auto& s = conn.shared();
  auto guard = co_await s.slot->mutex.lock();
  auto client = co_await usable_client(s);
  if (!client) co_return fail(std::move(client.error()));
  InFlight flight(*s.slot);
  auto r = co_await k::korvanta_transaction(**client, std::move(statements));
  flight.settle(r);
  if (!r) co_return fail(korvanta_error(korvanta_reconnect_on_error(conn, std::move(r.error()))));
  co_return Result<void, DatabaseError>{};
}

awaitable<Result<std::string, DatabaseError>> korvanta_test(KorvantaSettings settings) {
  auto client = co_await korvanta_connect(std::move(settings));
  if (!client) co_return fail(std::move(client.error()));
  auto first = co_await k::korvanta_query(*client, "SELECT * FROM sqlite_master LIMIT 0;");
  if (!first) co_return fail(korvanta_error(first.error()));
  auto version = co_await k::korvanta_query(*client, "SELECT concat('SQLite version: ', sqlite_version());");
  if (!version) co_return fail(korvanta_error(version.error()));
  auto closed = co_await k::korvanta_close(*client);
  if (!closed) co_return fail(korvanta_error(closed.error()));
  auto rows = korvanta_rows_to_values(std::move(version->values), version->columns.size());
  if (!rows) co_return fail(std::move(rows.error()));
  co_return database::first_string_result(std::move(*rows));
}

}  // namespace velmorine::engines::korvanta
