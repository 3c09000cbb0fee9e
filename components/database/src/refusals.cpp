#include <database/refusals.hpp>

namespace velmorine::database {

// The Workers Analytics Engine client shows a plain message after "Response: ";
// the R2 SQL client shows its message alone.
DatabaseError workers_analytics_engine_read_only() {
  return DatabaseError::engine("Response: Workers Analytics Engine is read-only.");
}

DatabaseError r2sql_read_only() { return DatabaseError::engine("R2 SQL is read-only."); }

DatabaseError key_value_refusal() { return DatabaseError::invalid_database_type(); }

std::string concatenate_transaction_texts(std::vector<std::string> sqls) {
  std::size_t size = 0;
  for (const auto& s : sqls) size += s.size();
  std::string out;
  out.reserve(size);
  for (auto& s : sqls) out += s;
  return out;
}

}  // namespace velmorine::database
