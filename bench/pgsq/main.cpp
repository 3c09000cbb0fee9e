// Our PostgreSQL client against libpq on the same server and query: fetch and
// decode into CellValues (libpq: PQexec plus the same conversions), and short
// round trips. Prints each time and the ratio ours / libpq (goal: <= 1.0).
#include <pgsq/client.hpp>
#include <pgsq/decode.hpp>
#include <runtime/runtime.hpp>

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

using namespace velmorine;
using Clock = std::chrono::steady_clock;

namespace {

const char* kQuery =
    "SELECT g, g::text, now(), g*1.5::float8, md5(g::text)::bytea FROM generate_series(1,1000000) g";

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

template <class T>
T run(runtime::Runtime& rt, awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(rt.executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  if (!out) std::abort();
  return std::move(*out);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Ours: simple_query, then every cell decoded into a CellValue.
awaitable<std::size_t> ours_fetch(pgsq::PgClient* client) {
  auto r = co_await pgsq::simple_query(*client, kQuery);
  if (!r) {
    std::fprintf(stderr, "query failed: %s\n", r.error().message().c_str());
    std::exit(1);
  }
  auto rows = pgsq::decode_rows(std::get<pgsq::RowSet>(r->front()));
  if (!rows) std::exit(1);
  co_return rows->size();
}

awaitable<int> ours_round_trips(pgsq::PgClient* client, int n) {
  for (int i = 0; i < n; ++i) {
    auto r = co_await pgsq::simple_query(*client, "SELECT 1");
    if (!r) std::exit(1);
  }
  co_return n;
}

// libpq with the same conversions the decoder makes.
std::size_t libpq_fetch(PGconn* conn) {
  PGresult* res = PQexec(conn, kQuery);
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
    std::exit(1);
  }
  int n = PQntuples(res);
  cell::Rows rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    cell::Row row;
    row.reserve(5);
    row.emplace_back(static_cast<std::int32_t>(std::strtol(PQgetvalue(res, i, 0), nullptr, 10)));
    row.emplace_back(std::string(PQgetvalue(res, i, 1), static_cast<std::size_t>(PQgetlength(res, i, 1))));
    row.emplace_back(std::string(PQgetvalue(res, i, 2), static_cast<std::size_t>(PQgetlength(res, i, 2))));
    row.emplace_back(std::strtod(PQgetvalue(res, i, 3), nullptr));
    std::size_t len = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res, i, 4)), &len);
    row.emplace_back(cell::Bytes(bytes, bytes + len));
    PQfreemem(bytes);
    rows.push_back(std::move(row));
  }
  PQclear(res);
  return rows.size();
}

}  // namespace

int main() {
  std::string host = env("VELMORINE_PG_HOST", "127.0.0.1"), port = env("VELMORINE_PG_PORT", "5432"),
              db = env("VELMORINE_PG_DATABASE", "velmorine");
  runtime::Runtime rt(1, 2);
  auto config = pgsq::pgsq_config_default();
  config.host = host;
  config.port = static_cast<std::uint16_t>(std::stoi(port));
  config.user = "velmorine";
  config.database = db;
  config.ssl_mode = pgsq::PostgresTlsMode::Disabled;
  auto client = run(rt, pgsq::pgsq_connect(config));
  if (!client) {
    std::fprintf(stderr, "connect failed: %s\n", client.error().message().c_str());
    return 1;
  }
  std::string conninfo = "host=" + host + " port=" + port + " dbname=" + db + " user=velmorine sslmode=disable";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq connect failed: %s\n", PQerrorMessage(conn));
    return 1;
  }
  PQclear(PQexec(conn, "SET TimeZone = 'UTC'; SET DateStyle = 'ISO, MDY'; SET extra_float_digits = 2"));

  // Best of three each, interleaved so both see the same server state.
  double ours = 1e9, theirs = 1e9;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    run(rt, ours_fetch(&*client));
    ours = std::min(ours, seconds_since(t0));
    t0 = Clock::now();
    libpq_fetch(conn);
    theirs = std::min(theirs, seconds_since(t0));
  }
  std::printf("fetch+decode 1e6 rows: ours %.3f s, libpq %.3f s, ratio %.2f (goal <= 1.0)\n", ours, theirs, ours / theirs);

  constexpr int kTrips = 10000;
  auto t0 = Clock::now();
  run(rt, ours_round_trips(&*client, kTrips));
  double ours_trips = seconds_since(t0);
  t0 = Clock::now();
  for (int i = 0; i < kTrips; ++i) PQclear(PQexec(conn, "SELECT 1"));
  double libpq_trips = seconds_since(t0);
  std::printf("10000 x SELECT 1: ours %.3f s, libpq %.3f s, ratio %.2f (goal <= 1.0)\n", ours_trips, libpq_trips,
              ours_trips / libpq_trips);
  PQfinish(conn);
  return 0;
}
