// The readers of the reply records and the writers of the request records.
// Every reader skips ids it does not list (to the protocol's skip depth),
// decodes a listed id as its own type whatever type code the header carries,
// and keeps the later value of a field sent twice (the noted lists append).
#pragma once

#include <engines/databricks/records.hpp>
#include <thrift/reader.hpp>
#include <thrift/writer.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace velmorine::engines::databricks {

template <class T>
using Read = Result<T, thrift::ThriftError>;

Read<Status> read_status(thrift::Reader& in);
Read<HandleIdentifier> read_handle_identifier(thrift::Reader& in);
Read<OperationHandle> read_operation_handle(thrift::Reader& in);
Read<OpenSessionResp> read_open_session_resp(thrift::Reader& in);
Read<StatusResp> read_status_resp(thrift::Reader& in);
Read<OperationStatusResp> read_get_operation_status_resp(thrift::Reader& in);
Read<ResultSetMetadataResp> read_get_result_set_metadata_resp(thrift::Reader& in);
Read<Column> read_column(thrift::Reader& in);
Read<FetchResultsResp> read_fetch_results_resp(thrift::Reader& in);
Read<ExecuteStatementResp> read_execute_statement_resp(thrift::Reader& in);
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
