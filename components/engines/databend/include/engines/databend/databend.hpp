// Databend behind the engine interface: the client behind a FIFO lock held
// for each whole statement, all its pages included, and for a transaction's
// "BEGIN", texts and "COMMIT" or "ROLLBACK", which the server session carries.
#pragma once

#include <database/engine_registry.hpp>

namespace velmorine::engines::databend {

inline constexpr const char* version_sql = "SELECT version();";

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::databend
