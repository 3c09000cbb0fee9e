// The readers of the reply records and the writers of the request records.
// Every reader skips ids it does not list (to the protocol's skip depth),
// decodes a listed id as its own type whatever type code the header carries,
// and keeps the later value of a field sent twice (the noted lists append).
#pragma once

#include <engines/databricks/records.hpp>
#include <thrift/reader.hpp>
#include <thrift/writer.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace velmorine::engines::databricks {

template <class T>
using Read = Result<T, thrift::ThriftError>;

// What the rows of a reply may hold while they are read: `held` starts at
// what is held already (the reply itself, the statement's earlier rows) and
// grows with every row and cell converted. Once it passes `limit` the read
// stops (failing with SizeLimit) and `passed` tells the caller why.
struct RowBound {
  std::size_t held = 0;
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  bool passed = false;
  // False once the bound is passed.
  bool add(std::size_t bytes) {
    held += bytes;
    if (held > limit) passed = true;
    return !passed;
  }
};

Read<Status> read_status(thrift::Reader& in);
Read<HandleIdentifier> read_handle_identifier(thrift::Reader& in);
Read<OperationHandle> read_operation_handle(thrift::Reader& in);
Read<OpenSessionResp> read_open_session_resp(thrift::Reader& in);
Read<StatusResp> read_status_resp(thrift::Reader& in);
Read<OperationStatusResp> read_get_operation_status_resp(thrift::Reader& in);
Read<ResultSetMetadataResp> read_get_result_set_metadata_resp(thrift::Reader& in);
// What an ExecuteStatement reply has said of its operation so far, in the
// caller's hands while the reply is read: one refused part-way (past the
// bound, or broken) still names the operation to cancel, and tells whether
// the server's close came before the break.
struct OperationSeen {
  std::optional<OperationHandle> handle;
  bool closed_by_server = false;
};

// The two replies that can carry rows convert them into cells as they read
// them, counted against the bound.
Read<FetchResultsResp> read_fetch_results_resp(thrift::Reader& in, RowBound& bound);
Read<ExecuteStatementResp> read_execute_statement_resp(thrift::Reader& in, RowBound& bound, OperationSeen& seen);
// The message of an exception reply (field 1; empty when absent).
Read<std::string> read_exception_message(thrift::Reader& in);

void write_handle_identifier(thrift::Writer& out, const HandleIdentifier& id);
// TSessionHandle: the identifier as field 1, then the stop byte.
void write_session_handle(thrift::Writer& out, const HandleIdentifier& id);
void write_operation_handle(thrift::Writer& out, const OperationHandle& handle);

// The request records: their fields and their stop byte.
struct OpenSessionReq {
  std::optional<std::string> catalog;
  std::optional<std::string> schema;
};
void write_open_session_req(thrift::Writer& out, const OpenSessionReq& req);

inline constexpr std::int64_t fetch_max_rows = 100000;

void write_execute_statement_req(thrift::Writer& out, const HandleIdentifier& session, const std::string& sql);
// GetOperationStatus, GetResultSetMetadata, CloseOperation, CancelOperation.
void write_operation_req(thrift::Writer& out, const OperationHandle& handle);
void write_fetch_results_req(thrift::Writer& out, const OperationHandle& handle, std::int32_t orientation,
                             bool include_metadata);
void write_close_session_req(thrift::Writer& out, const HandleIdentifier& session);

}  // namespace velmorine::engines::databricks
