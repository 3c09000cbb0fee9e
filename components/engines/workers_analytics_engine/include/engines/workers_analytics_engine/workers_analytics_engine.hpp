// Workers Analytics Engine behind the engine interface: connect builds the
// client and sends nothing; test runs "SELECT now() as _;"; execute,
// transactions and batch inserts are refused without a request.
#pragma once

#include <engines/workers_analytics_engine/client.hpp>
#include <database/engine_registry.hpp>

namespace velmorine::engines::workers_analytics_engine {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::workers_analytics_engine
