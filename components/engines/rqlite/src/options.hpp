// An rqlite record becomes what its client takes, with the engine's defaults
// filled in here and only here, so `test` and `connect` behave alike. A
// configured port of 0 is kept, only an absent one defaults.
#pragma once

#include <engines/rqlite/client.hpp>

namespace velmorine::engines::rqlite {

RqliteSettings rqlite_options(connection_config::RqliteConfig record);

}  // namespace velmorine::engines::rqlite
