// One SQL statement from submission to its last reply, and the conversion of
// the replies' rows into cells.
#pragma once

#include <engines/presto/client.hpp>
#include <engines/presto/response.hpp>
#include <cell/query_output.hpp>
#include <runtime/asio.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velmorine::engines::presto {

// White space (Unicode White_Space) off both ends, then every ";" off the end.
std::string prepare_sql(std::string_view sql);

// Appends the rows of one reply's `data`, consumed. A value in a column typed
// exactly "varbinary" is base64; the first that does not decode stops here
// (earlier rows stay appended) with the Base64 error.
Result<void, StatementError> convert_rows(cell::Rows& rows, const std::vector<Column>& columns,
                                          std::vector<DataRow> data);

// The statement, all its pages followed; the client's session follows the
// replies. Either the whole result or the error alone. A page without rows
// (QUEUED, or RUNNING before the first rows) is followed only after a pause
// that grows while pages stay empty; past the client's time limit the
// statement is cancelled on the server (DELETE on its next page) and fails.
awaitable<Result<cell::QueryOutput, StatementError>> statement_query(StatementClient& client, std::string sql);

}  // namespace velmorine::engines::presto
