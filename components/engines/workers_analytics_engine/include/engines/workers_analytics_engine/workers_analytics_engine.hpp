// Workers Analytics Engine behind the engine interface: connect builds the
// client and sends nothing; test runs "SELECT now() as _;"; execute,
// transactions and batch inserts are refused without a request.
#pragma once

#include <engines/workers_analytics_engine/client.hpp>
#include <database/engine_registry.hpp>

#include <memory>

namespace velmorine::engines::workers_analytics_engine {

std::shared_ptr<database::SqlSession> analytics_session(WorkersAnalyticsEngineClient client);

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::workers_analytics_engine
