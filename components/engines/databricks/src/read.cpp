// The reply readers. No field is required; absent fields keep their defaults
// and the callers decide what a missing one means.
#include <engines/databricks/codec.hpp>

#include "column_rows.hpp"

#include <http/held_rows.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace velmorine::engines::databricks {

using cell::CellValue;
using thrift::FieldHeader;
using thrift::Reader;
using thrift::ThriftError;
using thrift::Type;

namespace {

// Calls `on` for each field up to the stop byte; `on` answers whether it
// read the field, and the others are skipped.
template <class F>
Read<void> fields(Reader& in, F&& on) {
  // `on` must read the whole value when it answers true and leave the reader untouched when it
  // answers false, because the skip below starts at the value. Breaking either half shifts all the
  // reads that follow.
  for (;;) {
    auto f = in.read_field_begin();
    if (!f) return fail(f.error());
    if (f->stop()) return {};
    auto took = on(*f);
    if (!took) return fail(took.error());
    if (!*took)
      if (auto s = in.skip(f->type); !s) return fail(s.error());
  }
}

// Stores a read value and answers true, which `fields` takes as "this field was read", so a
// callback can return it directly. On failure `dst` keeps what it had. When a field arrives twice,
// the later value replaces the earlier one.
template <class T, class V>
Read<bool> take(Read<V> r, T& dst) {
  if (!r) return fail(r.error());
  dst = std::move(*r);
  return true;
}

// Appends the list's elements, each read by `element`; `reserve` sizes the
// list from the announced count, bounded by what the bytes can hold.
template <class T, class F>
Read<bool> append_list(Reader& in, std::vector<T>& out, F&& element, Type reserve_as = Type::Stop) {
  auto h = in.read_list_begin();
  if (!h) return fail(h.error());
  if (reserve_as != Type::Stop) out.reserve(out.size() + in.reserve_hint(reserve_as, h->count));
  // The count is the server's number, not a promise: if the bytes run out first, the element read
  // fails and ends the list. Elements are added to what `out` already holds, so a list field that
  // arrives twice is joined.
  for (std::uint32_t i = 0; i < h->count; ++i) {
    auto v = element();
    if (!v) return fail(v.error());
    out.push_back(std::move(*v));
  }
  return true;
}

Read<std::vector<std::string>> read_string_list(Reader& in) {
  std::vector<std::string> out;
  auto r = append_list(in, out, [&in] { return in.read_string(); });
  if (!r) return fail(r.error());
  return out;
}

Read<std::map<std::string, std::string>> read_string_map(Reader& in) {
  auto h = in.read_map_begin();
  if (!h) return fail(h.error());
  std::map<std::string, std::string> out;
  for (std::uint32_t i = 0; i < h->count; ++i) {
    auto k = in.read_string();
    if (!k) return fail(k.error());
    auto v = in.read_string();
    if (!v) return fail(v.error());
    // A repeated key keeps its last value; a plain insert would keep the first.
    out.insert_or_assign(std::move(*k), std::move(*v));
  }
  return out;
}

Read<std::int32_t> read_primitive_type(Reader& in) {
  // Without field 1 the id stays 7, which type_name shows as STRING.
  std::int32_t type = 7;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 1) return take(in.read_i32(), type);
    return false;
  });
  if (!r) return fail(r.error());
  return type;
}

Read<TypeEntry> read_type_entry(Reader& in) {
  // The entry is either a primitive's id or the name of a nested type; this name remains when no
  // known field arrives.
  TypeEntry entry = std::string("UNKNOWN");
  static constexpr const char* kinds[] = {"ARRAY", "MAP", "STRUCT", "UNION", "USER_DEFINED"};
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 1) return take(read_primitive_type(in), entry);
    if (f.id >= 2 && f.id <= 6) {
      // Only the name of a nested type is kept, so its content is skipped. That must happen here,
      // since answering true tells `fields` that the value is already consumed.
      if (auto s = in.skip(f.type); !s) return fail(s.error());
      // Field ids 2 to 6 map to positions 0 to 4: field 2 gives "ARRAY" and field 6 gives
      // "USER_DEFINED".
      entry = std::string(kinds[f.id - 2]);
      return true;
    }
    return false;
  });
  if (!r) return fail(r.error());
  return entry;
}

// Keeps all the entries in their order; fetch.cpp looks at the first one only, so that order
// matters.
Read<std::vector<TypeEntry>> read_type_desc(Reader& in) {
  std::vector<TypeEntry> types;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 1) return append_list(in, types, [&in] { return read_type_entry(in); });
    return false;
  });
  if (!r) return fail(r.error());
  return types;
}

// The position is stored but does not sort anything here: read_table_schema keeps columns in
// arrival order, the same order by which fetch.cpp matches descriptions to the page's columns.
Read<ColumnDesc> read_column_desc(Reader& in) {
  ColumnDesc d;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(in.read_string(), d.name);
      case 2: return take(read_type_desc(in), d.types);
      case 3: return take(in.read_i32(), d.position);
      case 4: return take(in.read_string(), d.comment);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return d;
}

Read<std::vector<ColumnDesc>> read_table_schema(Reader& in) {
  std::vector<ColumnDesc> columns;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 1) return append_list(in, columns, [&in] { return read_column_desc(in); });
    return false;
  });
  if (!r) return fail(r.error());
  return columns;
}

// TBoolValue ... TStringValue: field 1 `value` only. A NULL of a row-based
// result is a value the server left unset, so the cell starts null and only an
// arriving value fills it.
template <class T, class ReadValue>
Read<CellValue> read_value_member(Reader& in, ReadValue&& read_value) {
  std::optional<T> value;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 1) return take(read_value(), value);
    return false;
  });
  if (!r) return fail(r.error());
  // A member with nothing but its stop byte gives null, while a `value` of 0 or an empty string
  // gives a filled cell. A plain T instead of the optional could not tell the two apart.
  if (!value) return CellValue();
  return CellValue(std::move(*value));
}

// Reads the union of one row-based cell; if several members arrive, the last decides. Byte and i16
// members keep their narrow types here, so these cells do not need the narrowing that column-based
// pages get in fetch.cpp.
Read<CellValue> read_column_value(Reader& in) {
  CellValue cell;  // no member: a null text
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(read_value_member<bool>(in, [&in] { return in.read_bool(); }), cell);
      case 2: return take(read_value_member<std::int8_t>(in, [&in] { return in.read_byte(); }), cell);
      case 3: return take(read_value_member<std::int16_t>(in, [&in] { return in.read_i16(); }), cell);
      case 4: return take(read_value_member<std::int32_t>(in, [&in] { return in.read_i32(); }), cell);
      case 5: return take(read_value_member<std::int64_t>(in, [&in] { return in.read_i64(); }), cell);
      case 6: return take(read_value_member<double>(in, [&in] { return in.read_double(); }), cell);
      case 7: return take(read_value_member<std::string>(in, [&in] { return in.read_string(); }), cell);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return cell;
}

// One row of a row-based result, with room for exactly its cells.
Read<cell::Row> read_row(Reader& in) {
  cell::Row cells;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id != 1) return false;
    auto h = in.read_list_begin();
    if (!h) return fail(h.error());
    // Reserves for the smallest of what the reader's hint allows and 1024 cells. A count of
    // 5,000,000 therefore makes room for 1024 at most, and a wider row grows as its cells arrive.
    cells.reserve(cells.size() + std::min(in.reserve_hint(Type::Struct, h->count), max_reserved_cells));
    for (std::uint32_t i = 0; i < h->count; ++i) {
      auto v = read_column_value(in);
      if (!v) return fail(v.error());
      cells.push_back(std::move(*v));
    }
    return true;
  });
  if (!r) return fail(r.error());
  // Growth can leave spare room. It is given back before read_row_set measures the row, so that
  // the bound is charged for cells rather than slack.
  if (cells.capacity() != cells.size()) cells.shrink_to_fit();
  return cells;
}

// The member record of a TColumn: 1 values (appending), 2 nulls; each value,
// read by `read_value` as the cell of its kind, goes straight into its row.
template <class ReadValue>
Read<bool> read_column_member(Reader& in, ColumnRowsBuilder& build, ColumnRows::Kind kind, Type wire,
                              ReadValue&& read_value) {
  // Comes before any field is read, because it takes back the values and the bitmap an earlier
  // member of the same column left.
  build.begin_member(kind);
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 2) {
      // One bit per value, lowest bit first: value 10 is bit 2 of byte 1. The builder only keeps
      // the bitmap here and applies it in end_column, so it may arrive before or after the values.
      auto bitmap = in.read_binary();
      if (!bitmap) return fail(bitmap.error());
      build.nulls(std::move(*bitmap));
      return true;
    }
    if (f.id != 1) return false;
    auto h = in.read_list_begin();
    if (!h) return fail(h.error());
    // Only makes room, and only while the first column creates the rows; the loop below still
    // reads the full count.
    build.expect(in.reserve_hint(wire, h->count));
    for (std::uint32_t i = 0; i < h->count; ++i) {
      auto v = read_value();
      if (!v) return fail(v.error());
      // Each cell is counted as it is placed, so a reply that is too large stops in the middle of
      // a column instead of after the whole page is in memory.
      if (!build.value(CellValue(std::move(*v)))) return fail(ThriftError::SizeLimit);
    }
    return true;
  });
  if (!r) return fail(r.error());
  return true;
}

// One TColumn into the rows. Byte and i16 values are 32-bit cells until the
// page narrows them by the declared type.
Read<void> read_column(Reader& in, ColumnRowsBuilder& build) {
  using Kind = ColumnRows::Kind;
  // The member's field id fixes both the wire type to read and the kind recorded for the column,
  // which narrow_by_declared_type later checks against the declared type.
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return read_column_member(in, build, Kind::Bool, Type::Bool, [&in] { return in.read_bool(); });
      case 2:
        // The explicit return type lets the error and the widened value both convert to one Read.
        // Widening keeps the sign, so a byte of -1 becomes a 32-bit -1.
        return read_column_member(in, build, Kind::I32, Type::Byte, [&in]() -> Read<std::int32_t> {
          auto b = in.read_byte();
          if (!b) return fail(b.error());
          return std::int32_t(*b);
        });
      case 3:
        return read_column_member(in, build, Kind::I32, Type::I16, [&in]() -> Read<std::int32_t> {
          auto v = in.read_i16();
          if (!v) return fail(v.error());
          return std::int32_t(*v);
        });
      case 4: return read_column_member(in, build, Kind::I32, Type::I32, [&in] { return in.read_i32(); });
      case 5: return read_column_member(in, build, Kind::I64, Type::I64, [&in] { return in.read_i64(); });
      case 6: return read_column_member(in, build, Kind::Double, Type::Double, [&in] { return in.read_double(); });
      case 7: return read_column_member(in, build, Kind::Text, Type::String, [&in] { return in.read_string(); });
      case 8:
        // Shares its wire type with text but makes a Bytes cell, so the content is not taken for a
        // string.
        return read_column_member(in, build, Kind::Bytes, Type::String, [&in]() -> Read<cell::Bytes> {
          auto raw = in.read_binary();
          if (!raw) return fail(raw.error());
          return cell::Bytes(raw->begin(), raw->end());
        });
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  // Must run once per column, even when no member came, because it pads the rows and moves on to
  // the next column. If the first column made 3 rows and the second has no member, all 3 get a
  // null cell and the column is marked short: "Column 1 holds 0 values for 3 rows".
  if (!build.end_column()) return fail(ThriftError::SizeLimit);
  return {};
}

// The first column decides how many rows there are, and later ones fill them in. The announced
// column count serves as the width to reserve per row, so rows need not grow with each column.
Read<ColumnRows> read_columns(Reader& in, RowBound& bound) {
  auto h = in.read_list_begin();
  if (!h) return fail(h.error());
  // The builder keeps a reference to `bound`, so cells of this page add to what the reply has
  // already used.
  ColumnRowsBuilder build(bound, in.reserve_hint(Type::Struct, h->count));
  for (std::uint32_t i = 0; i < h->count; ++i)
    if (auto c = read_column(in, build); !c) return fail(c.error());
  return std::move(build).finish();
}

// Arrow batches are refused whole (fetch.hpp), so only the non-empty ones are
// counted, not kept.
Read<std::size_t> count_arrow_batches(Reader& in) {
  auto h = in.read_list_begin();
  if (!h) return fail(h.error());
  std::size_t non_empty = 0;
  for (std::uint32_t i = 0; i < h->count; ++i) {
    // Starts as true so that a batch without its data field counts as empty. Three batches of
    // which the second has no bytes give 2.
    bool empty = true;
    auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
      if (f.id != 1) return false;
      auto batch = in.read_binary();
      if (!batch) return fail(batch.error());
      empty = batch->empty();
      return true;
    });
    if (!r) return fail(r.error());
    non_empty += empty ? 0 : 1;
  }
  return non_empty;
}

// A set may carry rows, columns or Arrow batches. All that arrive are recorded, and fetch_rows
// chooses: any non-empty batch is refused, then columns come before rows.
Read<RowSet> read_row_set(Reader& in, RowBound& bound) {
  RowSet s;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(in.read_i64(), s.start_row_offset);
      case 2:
        return append_list(in, s.rows, [&]() -> Read<cell::Row> {
          auto row = read_row(in);
          // A row is measured once it is complete and before it joins the list, so the bound can
          // be overrun by one row's reading at most. The column path checks each cell instead.
          if (row && !bound.add(http::held_bytes(*row))) return fail(ThriftError::SizeLimit);
          return row;
        });
      case 3: return take(read_columns(in, bound), s.columns);
      case 1281: {
        auto n = count_arrow_batches(in);
        if (!n) return fail(n.error());
        // Adds up, so batches spread over a repeated field are all counted.
        s.arrow_batches += *n;
        return true;
      }
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return s;
}

}  // namespace

// The messages are kept apart rather than merged, since status_error_message prefers the display
// message over the error message.
Read<Status> read_status(Reader& in) {
  Status s;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(in.read_i32(), s.code);
      case 2: return take(read_string_list(in), s.info_messages);
      case 3: return take(in.read_string(), s.sql_state);
      case 4: return take(in.read_i32(), s.error_code);
      case 5: return take(in.read_string(), s.error_message);
      case 6: return take(in.read_string(), s.display_message);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return s;
}

Read<HandleIdentifier> read_handle_identifier(Reader& in) {
  HandleIdentifier id;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    // Both parts are raw bytes rather than text, hence read_binary.
    if (f.id == 1) return take(in.read_binary(), id.guid);
    if (f.id == 2) return take(in.read_binary(), id.secret);
    return false;
  });
  if (!r) return fail(r.error());
  return id;
}

Read<OperationHandle> read_operation_handle(Reader& in) {
  OperationHandle h;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(read_handle_identifier(in), h.id);
      case 2: return take(in.read_i32(), h.operation_type);
      case 3: return take(in.read_bool(), h.has_result_set);
      // The count is a double in the handle, while the status reply carries its modified rows as
      // an i64.
      case 4: return take(in.read_double(), h.modified_row_count);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return h;
}

Read<OpenSessionResp> read_open_session_resp(Reader& in) {
  OpenSessionResp resp;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(read_status(in), resp.status);
      case 2: return take(in.read_i32(), resp.server_protocol_version);
      case 3: {
        // The handle wraps its identifier in a struct of its own, so a second `fields` loop is
        // needed to reach it.
        HandleIdentifier id;
        auto h = fields(in, [&](const FieldHeader& g) -> Read<bool> {
          if (g.id == 1) return take(read_handle_identifier(in), id);
          return false;
        });
        if (!h) return fail(h.error());
        // Set whenever field 3 arrives, even if no identifier was inside; a session that is set
        // can therefore still have an empty id.
        resp.session = std::move(id);
        return true;
      }
      case 4: return take(read_string_map(in), resp.configuration);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return resp;
}

// Reads a reply that has nothing but a status, such as CloseSession's, and also the close reply
// nested in direct results.
Read<StatusResp> read_status_resp(Reader& in) {
  StatusResp resp;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 1) return take(read_status(in), resp.status);
    return false;
  });
  if (!r) return fail(r.error());
  return resp;
}

// server_duration needs both `started` and `completed`, and state_failure judges by `state`. The
// error texts here belong to the operation, separate from those inside `status`, which describe
// the call.
Read<OperationStatusResp> read_get_operation_status_resp(Reader& in) {
  OperationStatusResp s;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(read_status(in), s.status);
      case 2: return take(in.read_i32(), s.state);
      case 3: return take(in.read_string(), s.sql_state);
      case 4: return take(in.read_i32(), s.error_code);
      case 5: return take(in.read_string(), s.error_message);
      case 7: return take(in.read_i64(), s.started);
      case 8: return take(in.read_i64(), s.completed);
      case 9: return take(in.read_bool(), s.has_result_set);
      case 11: return take(in.read_i64(), s.modified_rows);
      case 1281: return take(in.read_string(), s.display_message);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return s;
}

// The same record can come as a reply of its own, inside a FetchResults reply or inside direct
// results, and this one reader serves all three places.
Read<ResultSetMetadataResp> read_get_result_set_metadata_resp(Reader& in) {
  ResultSetMetadataResp m;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(read_status(in), m.status);
      case 2: return take(read_table_schema(in), m.schema);
      case 1281: return take(in.read_i32(), m.result_format);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return m;
}

// `bound` belongs to the caller and is passed down to the row set, so a page read on its own and a
// page nested in direct results are counted in the same way.
Read<FetchResultsResp> read_fetch_results_resp(Reader& in, RowBound& bound) {
  FetchResultsResp resp;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(read_status(in), resp.status);
      case 2: return take(in.read_bool(), resp.has_more_rows);
      case 3: return take(read_row_set(in, bound), resp.results);
      case 1281: return take(read_get_result_set_metadata_resp(in), resp.metadata);
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return resp;
}

// Besides the reply it fills `seen`, which survives a failed read. If the first page passes the
// bound, the reply is lost, but the caller still learns which operation exists and whether its
// close reply was read.
Read<ExecuteStatementResp> read_execute_statement_resp(Reader& in, RowBound& bound, OperationSeen& seen) {
  ExecuteStatementResp resp;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    switch (f.id) {
      case 1: return take(read_status(in), resp.status);
      case 2: {
        auto handle = read_operation_handle(in);
        // Copied before the next line moves the handle into the reply, and recorded at once rather
        // than at the end, because a later field may still fail.
        if (handle) seen.handle = *handle;
        return take(std::move(handle), resp.handle);
      }
      case 1281: {
        DirectResults d;
        auto inner = fields(in, [&](const FieldHeader& g) -> Read<bool> {
          switch (g.id) {
            case 1: return take(read_get_operation_status_resp(in), d.operation_status);
            case 2: return take(read_get_result_set_metadata_resp(in), d.metadata);
            case 3: return take(read_fetch_results_resp(in, bound), d.result_set);
            case 4: {
              auto closed = take(read_status_resp(in), d.close_operation);
              // Noted only after the close reply was read in full; until then the operation counts
              // as open.
              if (closed) seen.closed_by_server = true;
              return closed;
            }
            default: return false;
          }
        });
        if (!inner) return fail(inner.error());
        // Assigned only when the whole inner struct was read. Its parts stay optional, so a server
        // may send a status without a page or metadata.
        resp.direct = std::move(d);
        return true;
      }
      default: return false;
    }
  });
  if (!r) return fail(r.error());
  return resp;
}

// An exception without field 1 gives an empty message rather than a failure.
Read<std::string> read_exception_message(Reader& in) {
  std::string message;
  auto r = fields(in, [&](const FieldHeader& f) -> Read<bool> {
    if (f.id == 1) return take(in.read_string(), message);
    return false;
  });
  if (!r) return fail(r.error());
  return message;
}

}  // namespace velmorine::engines::databricks
