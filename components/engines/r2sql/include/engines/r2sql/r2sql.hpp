// R2 SQL behind the engine interface: connect builds the client and sends
// nothing; test runs "SHOW NAMESPACES;"; execute, transactions and batch
// inserts are refused without a request.
#pragma once

#include <engines/r2sql/client.hpp>
#include <database/engine_registry.hpp>

namespace velmorine::engines::r2sql {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::r2sql
