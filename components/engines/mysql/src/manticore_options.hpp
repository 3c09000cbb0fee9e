// Manticore Search speaks the MySQL protocol: its record becomes a MySQL
// record, with its default port filled in here and only here, so `test` and
// `connect` behave alike. A configured port of 0 is kept, only an absent one
// defaults.
#pragma once

#include <connection_config/options.hpp>

namespace velmorine::engines::mysql {

connection_config::MySqlConfig manticore_options(connection_config::ManticoreSearchConfig record);

}  // namespace velmorine::engines::mysql
