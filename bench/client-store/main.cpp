// Lists 1,000 realistic stored connections the way connection_list does
// (locked select, row mapping, decryption, reading back, JSON reply) and
// compares with the floor: a bare select of the same rows, decrypted and
// read back the same way. Prints both times and the ratio.
#include <client_store/crypto.hpp>
#include <client_store/operations.hpp>
#include <connection_config/read.hpp>
#include <connection_config/write.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <bench_report/report.hpp>

using namespace velmorine;
namespace cs = velmorine::client_store;

namespace {

// The index goes into the host name alone, so the 1,000 texts differ only there: 0 gives
// db-0.orders.example.internal and 999 gives db-999.orders.example.internal. Every text has to be
// accepted by connection_config_from_json, because main stops at the first refusal.
std::string config_text(int i) {
  return R"({"type":"PostgreSQL","options":{"host":"db-)" + std::to_string(i) +
         R"(.orders.example.internal","port":5432,"user":"app_reader","password":"env:ORDERS_DB_PASSWORD",)"
         R"("database":"orders_production","readonly":true,"initial":"SET search_path TO sales, public; SET statement_timeout = 30000",)"
         R"("tls":{"mode":"VerifyFull","config":{"cert":null,"key":null,"ca":"/etc/ssl/certs/orders-ca.pem"}},)"
         R"("proxy":{"type":"ssh","options":{"host":"bastion.example.internal","port":22,"user":"deploy",)"
         R"("auth":{"type":"agent","options":{"agent_endpoint":null}}}}}})";
}

// Keeps the fastest round, since interference from the rest of the machine can only add time to a
// round. Rounds of 5.2, 4.1 and 4.6 ms give 4.1. At least one round is needed: with none the
// starting 1e300 comes back.
template <class F>
double best_ms(int rounds, F&& f) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  // The process id in the folder name keeps two runs at the same time from sharing or deleting
  // each other's database.
  const auto dir = std::filesystem::temp_directory_path() / ("velmorine-bench-store-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "data.db").string();
  runtime::Runtime rt(1, 1);
  auto client = *cs::open_client_store(path);

  std::size_t stored_bytes = 0;
  for (int i = 0; i < 1000; ++i) {
    auto config = connection_config::connection_config_from_json(config_text(i));
    if (!config) {
      std::fprintf(stderr, "sample configuration refused: %s\n", config.error().message().c_str());
      return 1;
    }
    stored_bytes += connection_config::serialize_connection_config(*config).size() + 28;
    auto id = runtime::block_on(rt.executor(), cs::insert_connection(client, "orders " + std::to_string(i), *config));
    // There are two results to check: the outer one from block_on and the inner one from the
    // insert itself.
    if (!id || !*id) return 1;
  }

  std::size_t command_bytes = 0;
  // Blocks until the coroutine has finished, so a timed call includes the trip through the runtime
  // as well as the listing and the JSON. The reply size is stored outside the lambda for the
  // report and holds the value of the last call.
  auto command = [&] {
    // The body of connection_list.
    auto list = *runtime::block_on(rt.executor(), cs::list_connections(client));
    command_bytes = cs::connection_list_json(*list).size();
  };

  sqlite3* db = nullptr;
  // A second connection straight to the same file, opened after the inserts so that it sees all
  // the rows. Going without SQLite's mutex is allowed because only this thread uses the handle.
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  std::size_t floor_rows = 0;
  auto floor = [&] {
    sqlite3_stmt* s = nullptr;
    // The statement is prepared anew in each call, so that cost belongs to the floor too.
    sqlite3_prepare_v2(db, "SELECT cid, name, config FROM connection ORDER BY sort", -1, &s, nullptr);
    std::vector<connection_config::ConnectionItemResult> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // SQLite keeps the column pointers valid only until the next step or finalize, and the span
      // merely refers to the blob. The row must therefore be decrypted before the loop moves on.
      const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 2));
      std::span<const std::uint8_t> stored(blob, static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
      auto config = cs::decrypt_connection_config(stored, client.config_key());
      // A row that does not decrypt is left out of floor_rows, so a printed count under 1000 means
      // that the floor did less work than the listing.
      if (!config) continue;
      rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), std::move(*config)});
    }
    sqlite3_finalize(s);
    floor_rows = rows.size();
  };

  // One untimed call of each side first, so that caches are filled before the measured rounds.
  command();
  floor();
  const int rounds = 30;
  const double floor_ms = best_ms(rounds, floor);
  const double command_ms = best_ms(rounds, command);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);

  std::printf("rows: %zu stored, %zu bytes of stored configurations, reply %zu bytes\n", floor_rows, stored_bytes,
              command_bytes);
  std::printf("floor (select + decrypt + read back): %.3f ms\n", floor_ms);
  std::printf("connection_list:                      %.3f ms\n", command_ms);
  std::printf("ratio: %.2fx (goal under 1.50x)\n", command_ms / floor_ms);
  velmorine::bench::report("connection_list_vs_floor", command_ms / floor_ms, velmorine::bench::Goal::Below, 1.5);
  return 0;
}
