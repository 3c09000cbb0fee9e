// The connect and test of the Korvanta kind; the key derivation runs on the
// runtime's blocking pool the context lends.
#include <engines/korvanta/korvanta.hpp>

namespace velmorine::engines::korvanta {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

// Turns a stored configuration and the engine context into settings, then either opens a lasting
// session or makes a one-off version check with them. The adapter only forwards to two coroutines,
// which both get their settings from one function, so a test connects the same way as a real
// connection. The limits and the Argon2 bounds keep their defaults on this path.
KorvantaSettings settings_of(ConnectionConfig config, EngineContext context) {
  KorvantaSettings s;
  s.config = std::move(config.get<ConnectionKind::Korvanta>());
  s.blocking_pool = context.blocking_pool;
  s.abort = context.abort;
  return s;
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_korvanta(ConnectionConfig config, EngineContext context) {
  auto conn = co_await korvanta_open(settings_of(std::move(config), context));
  if (!conn) co_return fail(std::move(conn.error()));
  co_return DatabaseConnection{korvanta_session(std::move(*conn)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_korvanta(ConnectionConfig config,
                                                                           EngineContext context) {
  auto version = co_await korvanta_test(settings_of(std::move(config), context));
  if (!version) co_return fail(std::move(version.error()));
  // The interface allows a test without a text; here a test that succeeds gives one.
  co_return std::optional<std::string>(std::move(*version));
}

class KorvantaAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    // This is no coroutine itself: the arguments move into the by-value parameters of the one it
    // starts, so the awaitable needs neither the adapter nor the caller's objects to stay alive.
    return connect_korvanta(std::move(config), context);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    return test_korvanta(std::move(config), context);
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) { registry.add<KorvantaAdapter>(ConnectionKind::Korvanta); }

}  // namespace velmorine::engines::korvanta
