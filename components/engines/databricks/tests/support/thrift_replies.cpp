/*
 * Builds the bytes of scripted Thrift replies whose page holds one text column, split at the point
 * where the values go. text_page_reply writes everything before the values into a head and
 * everything after them into a tail, and text_value encodes one value to repeat between the two.
 * Structs opened in the head are closed only in the tail, so the pieces parse only when joined in
 * that order, with the same layout and exactly the announced number of values.
 */
#include "support/thrift_replies.hpp"

#include <thrift/writer.hpp>

#include <cstdlib>

namespace velmorine::engines::databricks::testing {

using thrift::Type;
using thrift::Writer;

namespace {

// Writes a whole struct, its stop included, so the caller's nesting is unchanged.
void status_ok(Writer& out, std::int16_t id) {
  out.field_begin(Type::Struct, id);
  out.field_begin(Type::I32, 1);
  out.write_i32(0);
  out.field_stop();
}

// TFetchResultsResp up to the list of its page's values: one TStringColumn's
// values, or the row set's TRows.
void page_head(Writer& out, Layout layout, std::int32_t count, bool has_more) {
  // The caller has already opened the struct these fields belong to, and page_tail closes it.
  status_ok(out, 1);
  out.field_begin(Type::Bool, 2);
  out.write_bool(has_more);
  out.field_begin(Type::Struct, 3);  // TRowSet
  out.field_begin(Type::I64, 1);
  out.write_i64(0);
  if (layout == Layout::Rows) {
    out.field_begin(Type::List, 2);
    out.list_begin(Type::Struct, count);
    return;
  }
  out.field_begin(Type::List, 3);  // columns
  out.list_begin(Type::Struct, 1);
  out.field_begin(Type::Struct, 7);  // TColumn.stringVal
  out.field_begin(Type::List, 1);    // values
  out.list_begin(Type::String, count);
}

// A column's null bitmap and the stops of the column and its union, then
// those of the row set and the fetch reply.
void page_tail(Writer& out, Layout layout) {
  // Undoes what page_head left open: four structs for columns, two for rows, where text_value has
  // already closed each row.
  if (layout == Layout::Columns) {
    out.field_begin(Type::String, 2);
    out.write_string("");
    out.field_stop();
    out.field_stop();
  }
  out.field_stop();
  out.field_stop();
}

std::string bytes_of(Writer&& out) {
  auto done = std::move(out).finish();
  if (!done) std::abort();
  return std::move(*done);
}

}  // namespace

SplitReply text_page_reply(Call call, Layout layout, std::int32_t count, bool has_more) {
  Writer head(1 << 16);
  head.message_begin(call == Call::Execute ? "ExecuteStatement" : "FetchResults", thrift::MessageType::Reply, 1);
  // For a fetch this struct is the fetch reply itself; for an execute the fetch reply sits deeper,
  // in the direct results.
  head.field_begin(Type::Struct, 0);
  if (call == Call::Execute) {
    status_ok(head, 1);
    head.field_begin(Type::Struct, 2);  // operationHandle
    head.field_begin(Type::Struct, 1);
    head.field_begin(Type::String, 1);
    // Written ahead of the direct results, so a reply that breaks or is refused later has already
    // named its operation.
    head.write_string(operation_guid);
    head.field_begin(Type::String, 2);
    head.write_string("secret-secret-se");
    head.field_stop();
    head.field_begin(Type::I32, 2);
    head.write_i32(0);
    head.field_begin(Type::Bool, 3);
    head.write_bool(true);
    head.field_stop();
    head.field_begin(Type::Struct, 1281);  // directResults
    head.field_begin(Type::Struct, 1);     // operationStatus: finished, with a result set
    status_ok(head, 1);
    head.field_begin(Type::I32, 2);
    head.write_i32(2);
    head.field_begin(Type::Bool, 9);
    head.write_bool(true);
    head.field_stop();
    head.field_begin(Type::Struct, 2);  // resultSetMetadata: s STRING, column-based
    status_ok(head, 1);
    head.field_begin(Type::Struct, 2);
    head.field_begin(Type::List, 1);
    head.list_begin(Type::Struct, 1);
    head.field_begin(Type::String, 1);
    head.write_string("s");
    head.field_begin(Type::Struct, 2);
    head.field_begin(Type::List, 1);
    head.list_begin(Type::Struct, 1);
    head.field_begin(Type::Struct, 1);
    head.field_begin(Type::I32, 1);
    head.write_i32(7);
    head.field_stop();
    head.field_stop();
    head.field_stop();
    head.field_begin(Type::I32, 3);
    head.write_i32(1);
    head.field_stop();
    head.field_stop();
    head.field_begin(Type::I32, 1281);
    // Has to agree with the list page_head opens: 1 with the column list, 2 with the row list.
    head.write_i32(layout == Layout::Columns ? 1 : 2);
    head.field_stop();
    head.field_begin(Type::Struct, 3);  // resultSet
  }
  page_head(head, layout, count, has_more);

  Writer tail(1 << 16);
  page_tail(tail, layout);
  if (call == Call::Execute) {
    // With more pages to fetch, the operation must stay open, so no close is reported.
    if (!has_more) {
      tail.field_begin(Type::Struct, 4);  // closeOperation
      status_ok(tail, 1);
      tail.field_stop();
    }
    tail.field_stop();  // directResults
    tail.field_stop();  // the ExecuteStatement response
  }
  // A test cuts the last two bytes to drop just this stop and the response's, so nothing may
  // follow them.
  tail.field_stop();  // the result struct
  return {bytes_of(std::move(head)), bytes_of(std::move(tail))};
}

// List elements carry no header of their own, so values can simply be concatenated: a count of 20
// takes 20 of these.
std::string text_value(Layout layout, std::string_view text) {
  Writer out(text.size() + 32);
  if (layout == Layout::Rows) {
    out.field_begin(Type::List, 1);  // TRow.colVals
    out.list_begin(Type::Struct, 1);
    out.field_begin(Type::Struct, 7);  // TColumnValue.stringVal
    out.field_begin(Type::String, 1);
  }
  out.write_string(text);
  if (layout == Layout::Rows) {
    out.field_stop();
    out.field_stop();
    out.field_stop();
  }
  return bytes_of(std::move(out));
}

}  // namespace velmorine::engines::databricks::testing
