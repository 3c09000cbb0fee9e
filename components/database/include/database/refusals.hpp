// The refusals that sessions answer without contacting anything: the
// read-only services (for execute, transactions and batch inserts), the
// key-value connections (for any SQL), and the engines whose batch step is not
// written yet (for batch inserts).
#pragma once

#include <database/errors.hpp>

#include <string>
#include <vector>

namespace velmorine::database {

DatabaseError workers_analytics_engine_read_only();
DatabaseError r2sql_read_only();
DatabaseError key_value_refusal();

// The one text that the PostgreSQL family and SQL Server receive for a
// transaction: the texts in order with nothing inserted between them.
std::string concatenate_transaction_texts(std::vector<std::string> sqls);

}  // namespace velmorine::database
