// rqlite behind the engine interface: connect builds the client and sends
// nothing; test runs "SELECT 1" and answers the server's versions.
#pragma once

#include <engines/rqlite/client.hpp>
#include <database/engine_registry.hpp>

namespace velmorine::engines::rqlite {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::rqlite
