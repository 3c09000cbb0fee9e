// Trino on the shared statement client (components/engines/presto) with the
// Trino dialect.
#pragma once

#include <database/engine_registry.hpp>

namespace velmorine::engines::trino {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::trino
