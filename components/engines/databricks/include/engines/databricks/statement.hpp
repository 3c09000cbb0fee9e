// One SQL text on an open session: ExecuteStatement (asking for direct
// results), GetOperationStatus until the operation is finished, the result
// metadata when no earlier reply carried it, FetchResults until the server
// has no more rows, and the operation's close.
//
// The operation never stays behind on the warehouse: after a successful run
// it is closed in the background (unless the server closed it already), and
// a run that fails after the handle came, times out polling, passes its
// bounds or is abandoned by its task cancels and closes it in the background.
#pragma once

#include <engines/databricks/session.hpp>
#include <cell/query_output.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::databricks {

struct StatementResult {
  std::optional<std::int64_t> rows_affected;
  std::vector<cell::QueryColumn> columns;
  cell::Rows rows;
  std::optional<std::uint32_t> duration;  // server-side, milliseconds
};

// The caller holds the session's lock for the whole run.
awaitable<Result<StatementResult, DatabricksError>> databricks_execute_statement(DatabricksSession& session,
                                                                                 std::string sql);

// completed - started when both are there and not negative, capped.
std::optional<std::uint32_t> server_duration(const OperationStatusResp& finished);

// The failure a terminal state other than finished gives; none for states
// 0, 1, 2 and 7.
std::optional<DatabricksError> state_failure(const OperationStatusResp& reply);

}  // namespace velmorine::engines::databricks
