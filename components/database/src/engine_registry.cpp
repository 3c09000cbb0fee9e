/*
 * Keeps two tables indexed by connection kind, one of adapters and one of in-process openers, and
 * routes connect and test through them. Both look up the adapter, answer a refusal when the slot
 * is empty, and otherwise put the kind's opener into the context before handing over to the
 * adapter.
 */
#include <database/engine_registry.hpp>

namespace velmorine::database {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

DatabaseError engine_not_available(ConnectionKind kind) {
  if (kind == ConnectionKind::ChDB) return DatabaseError::engine(std::string(chdb_unsupported_text));
  // Shown unchanged, as a driver's own text would be.
  return DatabaseError::engine(std::string(connection_config::display_name(kind)) +
                               " connections are not available yet in this version.");
}

void EngineRegistry::add(ConnectionKind kind, std::shared_ptr<const EngineAdapter> adapter) {
  // A second add for the same kind replaces the first and drops the registry's share in it.
  adapters_[static_cast<std::size_t>(kind)] = std::move(adapter);
}

const EngineAdapter* EngineRegistry::find(ConnectionKind kind) const {
  // Borrowed from the registry, and null when nothing was added for the kind.
  return adapters_[static_cast<std::size_t>(kind)].get();
}

void EngineRegistry::add_in_process(ConnectionKind kind, std::shared_ptr<const EngineAdapter> opener) {
  in_process_[static_cast<std::size_t>(kind)] = std::move(opener);
}

std::shared_ptr<const EngineAdapter> EngineRegistry::in_process(ConnectionKind kind) const {
  // Unlike find, this gives the caller a share of its own, so the opener outlives a later
  // replacement.
  return in_process_[static_cast<std::size_t>(kind)];
}

namespace {

// connect returns an awaitable without being a coroutine itself, so a refusal needs this small one
// to carry it.
awaitable<Result<DatabaseConnection, DatabaseError>> refuse_connect(ConnectionKind kind) {
  co_return fail(engine_not_available(kind));
}

awaitable<Result<std::optional<std::string>, DatabaseError>> refuse_test(ConnectionKind kind) {
  co_return fail(engine_not_available(kind));
}

}  // namespace

// Not coroutines: the adapter's own coroutine is what the caller awaits, and
// the adapters live as long as the registry.
awaitable<Result<DatabaseConnection, DatabaseError>> EngineRegistry::connect(ConnectionConfig config,
                                                                             EngineContext context) const {
  // Read before the configuration is moved into the adapter's call.
  const auto kind = config.kind();
  const auto* adapter = find(kind);
  if (!adapter) return refuse_connect(kind);
  // Overwrites whatever the caller put there; null when the kind has no opener.
  context.in_process = in_process_[static_cast<std::size_t>(kind)].get();
  return adapter->connect(std::move(config), context);
}

awaitable<Result<std::optional<std::string>, DatabaseError>> EngineRegistry::test(ConnectionConfig config,
                                                                                  EngineContext context) const {
  const auto kind = config.kind();
  const auto* adapter = find(kind);
  if (!adapter) return refuse_test(kind);
  context.in_process = in_process_[static_cast<std::size_t>(kind)].get();
  return adapter->test(std::move(config), context);
}

}  // namespace velmorine::database
