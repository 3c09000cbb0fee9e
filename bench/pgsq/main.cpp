// Our PostgreSQL client against libpq on the same server and query: fetch and
// decode into CellValues (ours decoding while the rows arrive, as the query
// command does; libpq: PQexec plus the same conversions), and short
// round trips. Prints the median times and the median ratios ours / libpq
// (goals: fetch+decode <= 0.8, round trips <= 1.0).
#include <pgsq/client.hpp>
#include <pgsq/decode.hpp>
#include <runtime/runtime.hpp>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <bench_report/report.hpp>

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

struct Phases {
  double fetch = 0;   // the exchange: our simple_query (decoding as it reads), libpq's PQexec
  double decode = 0;  // the cells into CellValues (ours: what was left after the exchange)
  double total() const { return fetch + decode; }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ours as the query command runs it: every cell decoded into a CellValue
// while the rows still arrive (the exchange shows them to the decoder between
// reads), the raw rows released as they are converted. Whatever was not
// shown (none here) is decoded after the exchange.
struct DecodeAsTheyCome final : pgsq::RowObserver {
  std::vector<pgsq::PgColumn> columns;
  cell::Rows rows;
  std::size_t next = 0;
  void begin(const std::vector<pgsq::PgColumn>& c) override { columns = c; }
  void arrived(pgsq::RawRows& raw) override { convert(columns, raw); }
  void convert(const std::vector<pgsq::PgColumn>& c, pgsq::RawRows& raw) {
    for (; next < raw.size(); ++next)
      if (!pgsq::decode_row(c, raw[next], rows.emplace_back())) std::exit(1);
    raw.release_before(next);
  }
};

awaitable<Phases> ours_fetch(pgsq::PgClient* client) {
  Phases p;
  auto t0 = Clock::now();
  DecodeAsTheyCome decoder;
  auto r = co_await pgsq::simple_query(*client, kQuery, &decoder);
  p.fetch = seconds_since(t0);
  if (!r) {
    std::fprintf(stderr, "query failed: %s\n", r.error().message().c_str());
    std::exit(1);
  }
  t0 = Clock::now();
  auto& set = std::get<pgsq::RowSet>(r->front());
  decoder.convert(set.columns, set.rows);
  set.rows = pgsq::RawRows();
  if (decoder.rows.size() != 1000000) std::exit(1);
  p.decode = seconds_since(t0);
  co_return p;
}

awaitable<int> ours_round_trips(pgsq::PgClient* client, int n) {
  for (int i = 0; i < n; ++i) {
    auto r = co_await pgsq::simple_query(*client, "SELECT 1");
    if (!r) std::exit(1);
  }
  co_return n;
}

// libpq with the same conversions the decoder makes: the same CellValue kinds
// (I32, String, String, F64, Bytes), the integer and float parsed, the bytea
// hex text decoded, the texts copied into their strings.
Phases libpq_fetch(PGconn* conn) {
  Phases p;
  auto t0 = Clock::now();
  PGresult* res = PQexec(conn, kQuery);
  p.fetch = seconds_since(t0);
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
    std::exit(1);
  }
  t0 = Clock::now();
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
  // The result is let go once its values are converted, as ours is.
  PQclear(res);
  p.decode = seconds_since(t0);
  if (rows.size() != 1000000) std::exit(1);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // "fetch" or "trips" runs one half alone; "ours-trips" and "libpq-trips"
  // run one side of the round trips alone, "ours-fetch" and "libpq-fetch"
  // one side of the fetch (for profiling; these report no goal).
  const std::string only = argc > 1 ? argv[1] : "";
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

  // Several rounds, interleaved so both see the same server state; medians.
  const int kRounds = only.find("trips") != std::string::npos ? 0 : 9;
  if (only == "ours-fetch" || only == "libpq-fetch") {
    for (int round = 0; round < kRounds; ++round) {
      const Phases p = only == "ours-fetch" ? run(rt, ours_fetch(&*client)) : libpq_fetch(conn);
      std::printf("round %d: %s %.3f s (exchange %.3f, decode %.3f)\n", round + 1, only.c_str(), p.total(), p.fetch,
                  p.decode);
    }
    PQfinish(conn);
    return 0;
  }
  std::vector<double> ours_total, ours_fetch_t, ours_decode_t, libpq_total, libpq_fetch_t, libpq_decode_t, ratios;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which side goes first, so neither always meets a warm server.
    Phases ours, theirs;
    if (round % 2 == 0) {
      ours = run(rt, ours_fetch(&*client));
      theirs = libpq_fetch(conn);
    } else {
      theirs = libpq_fetch(conn);
      ours = run(rt, ours_fetch(&*client));
    }
    ours_total.push_back(ours.total());
    ours_fetch_t.push_back(ours.fetch);
    ours_decode_t.push_back(ours.decode);
    libpq_total.push_back(theirs.total());
    libpq_fetch_t.push_back(theirs.fetch);
    libpq_decode_t.push_back(theirs.decode);
    ratios.push_back(ours.total() / theirs.total());
    std::printf("round %d: ours %.3f s (exchange %.3f, decode %.3f), libpq %.3f s (PQexec %.3f, conversions %.3f)\n", round + 1,
                ours.total(), ours.fetch, ours.decode, theirs.total(), theirs.fetch, theirs.decode);
  }
  if (kRounds > 0) std::printf("fetch+decode 1e6 rows, median of %d: ours %.3f s (exchange %.3f, decode %.3f), libpq %.3f s "
              "(PQexec %.3f, conversions %.3f), ratio %.2f (goal <= 0.8)\n",
              kRounds, median(ours_total), median(ours_fetch_t), median(ours_decode_t), median(libpq_total),
              median(libpq_fetch_t), median(libpq_decode_t), median(ratios));
  // The server's own pace bounds every client: libpq's bare exchange, which
  // converts nothing, against libpq's whole time is the lowest ratio a client
  // that waits for the server's last row could reach.
  if (kRounds > 0) std::printf("the server's pace: libpq's PQexec alone / libpq's whole time = %.2f\n",
                               median(libpq_fetch_t) / median(libpq_total));
  if (kRounds > 0) velmorine::bench::report("fetch_decode_vs_libpq", median(ratios), velmorine::bench::Goal::AtMost, 0.8);

  constexpr int kTrips = 10000;
  std::vector<double> trip_ratios, ours_trips, libpq_trips;
  for (int round = 0; round < (only == "fetch" ? 0 : 5); ++round) {
    double ours = 0, theirs = 0;
    auto ours_side = [&] {
      auto t0 = Clock::now();
      if (only != "libpq-trips") run(rt, ours_round_trips(&*client, kTrips));
      ours = seconds_since(t0);
    };
    auto libpq_side = [&] {
      auto t0 = Clock::now();
      if (only != "ours-trips")
        for (int i = 0; i < kTrips; ++i) PQclear(PQexec(conn, "SELECT 1"));
      theirs = seconds_since(t0);
    };
    // Alternate which side goes first here too.
    if (round % 2 == 0) {
      ours_side();
      libpq_side();
    } else {
      libpq_side();
      ours_side();
    }
    ours_trips.push_back(ours);
    libpq_trips.push_back(theirs);
    trip_ratios.push_back(ours / theirs);
  }
  if (only == "trips" || only.empty()) {
    std::printf("10000 x SELECT 1, median of 5: ours %.3f s, libpq %.3f s, ratio %.2f (goal <= 1.0)\n",
                median(ours_trips), median(libpq_trips), median(trip_ratios));
    velmorine::bench::report("round_trips_vs_libpq", median(trip_ratios), velmorine::bench::Goal::AtMost, 1.0);
  }
  PQfinish(conn);
  return 0;
}
