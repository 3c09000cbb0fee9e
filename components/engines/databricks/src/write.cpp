// The request writers: each writes its record's fields in id order, optional
// ones only when set, then the record's stop byte.
#include <engines/databricks/codec.hpp>

namespace velmorine::engines::databricks {

using thrift::Type;
using thrift::Writer;

namespace {

// The open request carries this one number twice, as the i32 of field 1 and the i64 of field 1282,
// so a change here reaches both.
constexpr std::int32_t client_protocol = 42248;  // 0xA508

}  // namespace

void write_handle_identifier(Writer& out, const HandleIdentifier& id) {
  out.field_begin(Type::String, 1);
  out.write_string(id.guid);
  out.field_begin(Type::String, 2);
  out.write_string(id.secret);
  out.field_stop();
}

// Nests the identifier in field 1, so two stop bytes in a row end it: the identifier's own, then
// the handle's.
void write_session_handle(Writer& out, const HandleIdentifier& id) {
  out.field_begin(Type::Struct, 1);
  write_handle_identifier(out, id);
  out.field_stop();
}

// The type and the result flag go out even when 0 or false; field 4 goes out just when the handle
// holds a row count.
void write_operation_handle(Writer& out, const OperationHandle& handle) {
  out.field_begin(Type::Struct, 1);
  write_handle_identifier(out, handle.id);
  out.field_begin(Type::I32, 2);
  out.write_i32(handle.operation_type);
  out.field_begin(Type::Bool, 3);
  out.write_bool(handle.has_result_set);
  if (handle.modified_row_count) {
    out.field_begin(Type::Double, 4);
    out.write_double(*handle.modified_row_count);
  }
  out.field_stop();
}

void write_open_session_req(Writer& out, const OpenSessionReq& req) {
  out.field_begin(Type::I32, 1);
  out.write_i32(client_protocol);
  out.field_begin(Type::I64, 1282);
  out.write_i64(client_protocol);
  // An empty string that is set still counts: a catalog of "" opens field 1284 and writes a
  // zero-length field 1.
  if (req.catalog || req.schema) {
    out.field_begin(Type::Struct, 1284);
    if (req.catalog) {
      out.field_begin(Type::String, 1);
      out.write_string(*req.catalog);
    }
    if (req.schema) {
      out.field_begin(Type::String, 2);
      out.write_string(*req.schema);
    }
    out.field_stop();
  }
  out.field_begin(Type::Bool, 1285);
  out.write_bool(true);
  out.field_stop();
}

void write_execute_statement_req(Writer& out, const HandleIdentifier& session, const std::string& sql) {
  out.field_begin(Type::Struct, 1);
  write_session_handle(out, session);
  out.field_begin(Type::String, 2);
  out.write_string(sql);
  out.field_begin(Type::Bool, 4);
  out.write_bool(true);  // runAsync
  // The nested struct is opened and closed in place: the first stop byte below ends it, the second
  // ends the request.
  out.field_begin(Type::Struct, 1281);  // getDirectResults: maxRows only
  out.field_begin(Type::I64, 1);
  out.write_i64(fetch_max_rows);
  out.field_stop();
  out.field_stop();
}

void write_operation_req(Writer& out, const OperationHandle& handle) {
  out.field_begin(Type::Struct, 1);
  write_operation_handle(out, handle);
  out.field_stop();
}

// When include_metadata is false, field 1283 is left out altogether, not written as false.
void write_fetch_results_req(Writer& out, const OperationHandle& handle, std::int32_t orientation,
                             bool include_metadata) {
  out.field_begin(Type::Struct, 1);
  write_operation_handle(out, handle);
  out.field_begin(Type::I32, 2);
  out.write_i32(orientation);
  out.field_begin(Type::I64, 3);
  out.write_i64(fetch_max_rows);
  if (include_metadata) {  // 1281 is maxBytes, 1282 startRowOffset
    out.field_begin(Type::Bool, 1283);
    out.write_bool(true);
  }
  out.field_stop();
}

// Three stop bytes close the request: for the identifier, the session handle and the request
// itself.
void write_close_session_req(Writer& out, const HandleIdentifier& session) {
  out.field_begin(Type::Struct, 1);
  write_session_handle(out, session);
  out.field_stop();
}

}  // namespace velmorine::engines::databricks
