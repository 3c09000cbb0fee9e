// The Korvanta engine: a window's connection to a Korvanta server, shared by
// every clone the registry hands out, with its client behind one FIFO lock
// held for each whole exchange.
//
// A connection whose stream was left inside a message (a failed or abandoned
// exchange) is marked broken and its stream dropped at once, so no later
// exchange can take the rest of an old reply for its own. The next exchange
// on a broken connection first connects again with the stored settings, and
// fails with that connect's error when it cannot. A lost connection also
// starts one reconnection in the background, so a window that sends nothing
// finds its connection ready; a burst of failures still makes one connect.
#pragma once

#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <cell/query_output.hpp>
#include <connection_config/options.hpp>
#include <korvanta/client.hpp>
#include <korvanta/key.hpp>
#include <korvanta/messages.hpp>
#include <runtime/async_mutex.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::korvanta {

using database::DatabaseError;
using velmorine::korvanta::KorvantaClient;
using velmorine::korvanta::KorvantaError;

struct KorvantaLimits {
  // The TCP connect, and each wait for the server's bytes in the handshake.
  std::chrono::milliseconds connect{30000};
  // Each wait for the server's bytes once a request is sent.
  std::chrono::milliseconds reply{300000};
};

// What a connect (and every reconnection) needs; fixed for the life of the
// connection.
struct KorvantaSettings {
  connection_config::KorvantaConfig config;
  asio::thread_pool* blocking_pool = nullptr;
  KorvantaLimits limits;
  velmorine::korvanta::Argon2Bounds bounds;
  // Ends the connection whatever the server does (EngineContext::abort):
  // every transport opened with these settings is registered, and none opens
  // once it fired.
  std::shared_ptr<runtime::AbortSignal> abort;
};

inline constexpr std::uint16_t korvanta_default_port =
    *connection_config::default_port(connection_config::ConnectionKind::Korvanta);

// Transport, handshake, open request and the initial SQL. A failure before
// the greeting is `Io` (TCP) or the tunnel's text; from the greeting on it is
// the `KorvantaError` text.
awaitable<Result<KorvantaClient, DatabaseError>> korvanta_connect(KorvantaSettings settings);

class KorvantaConnection {
 public:
  struct Slot {
    runtime::AsyncMutex mutex;
    std::optional<KorvantaClient> client;  // absent once broken
  };
  struct Shared {
    KorvantaSettings settings;
    std::shared_ptr<Slot> slot;
    std::shared_ptr<std::atomic<bool>> reconnecting;
    asio::any_io_executor executor;  // where the background tasks run
    ~Shared();
  };

  KorvantaConnection() = default;  // empty; only a result slot holds one
  KorvantaConnection(KorvantaSettings settings, KorvantaClient client, asio::any_io_executor executor);

  Shared& shared() const { return *shared_; }

 private:
  std::shared_ptr<Shared> shared_;
};

awaitable<Result<KorvantaConnection, DatabaseError>> korvanta_open(KorvantaSettings settings);

// The adapter's operations.
awaitable<Result<cell::QueryOutput, DatabaseError>> korvanta_adapter_query(KorvantaConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> korvanta_execute(KorvantaConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> korvanta_run_transaction(KorvantaConnection conn,
                                                                std::vector<std::string> statements);
// The server's version text on a throw-away connection.
awaitable<Result<std::string, DatabaseError>> korvanta_test(KorvantaSettings settings);

// Cells of a result: Null, I64, F64, Bytes, and String for UTF-8 text (any
// other text fails the whole conversion).
Result<cell::Rows, DatabaseError> korvanta_rows_to_values(std::vector<velmorine::korvanta::KorvantaValue> values,
                                                          std::size_t column_count);

// Starts the background reconnection when the error means the connection
// was lost; gives the error back unchanged.
KorvantaError korvanta_reconnect_on_error(const KorvantaConnection& conn, KorvantaError error);

DatabaseError korvanta_error(const KorvantaError& e);

std::shared_ptr<database::SqlSession> korvanta_session(KorvantaConnection conn);

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::korvanta
