// ClickHouse behind the engine interface: the client record behind a FIFO
// lock held for each whole statement (a transaction's list included).
#pragma once

#include <database/engine_registry.hpp>

namespace velmorine::engines::clickhouse {

inline constexpr const char* version_sql = "SELECT concat('ClickHouse version: ', version());";

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::clickhouse
