// A ClickHouse record becomes what its client takes, with the engine's
// defaults filled in here and only here, so `test` and `connect` behave
// alike. A text counts as empty only when it has no characters; a configured
// port of 0 is kept, only an absent one defaults (to the kind's default port
// for its protocol).
#pragma once

#include <engines/clickhouse/client.hpp>

namespace velmorine::engines::clickhouse {

ClickHouseOptions clickhouse_options(connection_config::ClickHouseConfig record);

}  // namespace velmorine::engines::clickhouse
