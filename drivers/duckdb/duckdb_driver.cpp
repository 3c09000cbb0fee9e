// The DuckDB driver over libduckdb's C API. A connection handle owns one
// DuckDB connection and shares the database with its clones and with every
// other connection to the same file (databases.hpp); the database closes
// with its last connection. Results are copied out whole, each cell
// by its column's type (types without a tag of their own as DuckDB's text).
#include "../common/driver_support.hpp"
#include "databases.hpp"
#include "duckdb_api.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace d = velmorine::drivers;
using velmorine::drivers::duckdb_files::Database;

namespace {

struct Connection {
  std::shared_ptr<Database> database;
  duckdb_connection conn = nullptr;
  bool handover_registered = false;
  ~Connection() { duckdb_disconnect(&conn); }
};

}  // namespace

// DuckDB's own logical type, which the C API's handle points at; only its
// name is asked for. The C API has no call that names a type, and building
// names from its parts would miss what DuckDB itself writes (aliases such as
// JSON, quoted field names, nested types, the types of loaded extensions).
namespace duckdb {
class LogicalType {
 public:
  std::string ToString() const;
};
}  // namespace duckdb

namespace {

// The column's type as DuckDB names it: "INTEGER[]", "STRUCT(a INTEGER, b
// VARCHAR)", "MAP(VARCHAR, INTEGER)", "ENUM('a', 'b')", "INTEGER[3]", "JSON".
std::string type_name(duckdb_result* result, idx_t col) {
  duckdb_logical_type type = duckdb_column_logical_type(result, col);
  if (!type) return "";
  std::string name = reinterpret_cast<const duckdb::LogicalType*>(type)->ToString();
  duckdb_destroy_logical_type(&type);
  return name;
}

bool has_tag(duckdb_type_id type) {
  switch (type) {
    case DUCKDB_TYPE_BOOLEAN: case DUCKDB_TYPE_TINYINT: case DUCKDB_TYPE_SMALLINT: case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT: case DUCKDB_TYPE_UTINYINT: case DUCKDB_TYPE_USMALLINT: case DUCKDB_TYPE_UINTEGER:
    case DUCKDB_TYPE_UBIGINT: case DUCKDB_TYPE_FLOAT: case DUCKDB_TYPE_DOUBLE: case DUCKDB_TYPE_VARCHAR:
    case DUCKDB_TYPE_BLOB:
      return true;
  }
  return false;
}

template <class T>
T at(duckdb_vector vector, idx_t row) {
  return static_cast<const T*>(duckdb_vector_get_data(vector))[row];
}

std::string string_at(duckdb_vector vector, idx_t row) {
  auto* s = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vector)) + row;
  return std::string(duckdb_string_t_data(s), duckdb_string_t_length(*s));
}

// A cell of a type that has a tag of its own, read from its vector.
d::StoredCell cell_at(duckdb_type_id type, duckdb_vector v, idx_t row) {
  switch (type) {
    case DUCKDB_TYPE_BOOLEAN: return d::scalar_cell<uint8_t>(QV_DUCK_BOOL, at<bool>(v, row) ? 1 : 0);
    case DUCKDB_TYPE_TINYINT: return d::scalar_cell(QV_DUCK_I8, at<int8_t>(v, row));
    case DUCKDB_TYPE_SMALLINT: return d::scalar_cell(QV_DUCK_I16, at<int16_t>(v, row));
    case DUCKDB_TYPE_INTEGER: return d::scalar_cell(QV_DUCK_I32, at<int32_t>(v, row));
    case DUCKDB_TYPE_BIGINT: return d::scalar_cell(QV_DUCK_I64, at<int64_t>(v, row));
    case DUCKDB_TYPE_UTINYINT: return d::scalar_cell(QV_DUCK_U8, at<uint8_t>(v, row));
    case DUCKDB_TYPE_USMALLINT: return d::scalar_cell(QV_DUCK_U16, at<uint16_t>(v, row));
    case DUCKDB_TYPE_UINTEGER: return d::scalar_cell(QV_DUCK_U32, at<uint32_t>(v, row));
    case DUCKDB_TYPE_UBIGINT: return d::scalar_cell(QV_DUCK_U64, at<uint64_t>(v, row));
    case DUCKDB_TYPE_FLOAT: return d::scalar_cell(QV_DUCK_F32, at<float>(v, row));
    case DUCKDB_TYPE_DOUBLE: return d::scalar_cell(QV_DUCK_F64, at<double>(v, row));
    case DUCKDB_TYPE_BLOB: return d::bytes_cell(QV_DUCK_BLOB, string_at(v, row));
    default: return d::bytes_cell(QV_DUCK_TEXT, string_at(v, row));
  }
}

// Calls `each(k, vector of columns[k], row in chunk, row in result)` for
// every cell of the given columns that is not null, chunk by chunk, after
// `rows(total so far)` was told how many rows there are up to that chunk.
template <class F, class G>
void for_each_cell(duckdb_result& result, const std::vector<idx_t>& columns, F each, G rows) {
  idx_t base = 0;
  const idx_t chunks = duckdb_result_chunk_count(result);
  for (idx_t i = 0; i < chunks; ++i) {
    duckdb_data_chunk chunk = duckdb_result_get_chunk(result, i);
    if (!chunk) break;
    const idx_t size = duckdb_data_chunk_get_size(chunk);
    rows(base + size);
    for (idx_t k = 0; k < columns.size(); ++k) {
      duckdb_vector vector = duckdb_data_chunk_get_vector(chunk, columns[k]);
      uint64_t* validity = duckdb_vector_get_validity(vector);
      for (idx_t row = 0; row < size; ++row)
        if (!validity || duckdb_validity_row_is_valid(validity, row)) each(k, vector, row, base + row);
    }
    duckdb_destroy_data_chunk(&chunk);
    base += size;
  }
}

// Types without a tag of their own come back as DuckDB's own text of the
// value: a second query casts them to VARCHAR, reading the first result
// through the table function velmorine_result(key), which hands its chunks
// back to DuckDB unchanged.
struct Handover {
  std::mutex mutex;
  std::map<int64_t, duckdb_result*> results;
  int64_t next = 1;
};

Handover& handover() {
  static Handover h;
  return h;
}

void result_bind(duckdb_bind_info info) {
  duckdb_value parameter = duckdb_bind_get_parameter(info, 0);
  const int64_t key = duckdb_get_int64(parameter);
  duckdb_destroy_value(&parameter);
  duckdb_result* result = nullptr;
  {
    std::lock_guard lock(handover().mutex);
    if (auto it = handover().results.find(key); it != handover().results.end()) result = it->second;
  }
  if (!result) {
    duckdb_bind_set_error(info, "velmorine_result: no such result");
    return;
  }
  for (idx_t c = 0; c < duckdb_column_count(result); ++c) {
    duckdb_logical_type type = duckdb_column_logical_type(result, c);
    duckdb_bind_add_result_column(info, ("c" + std::to_string(c)).c_str(), type);
    duckdb_destroy_logical_type(&type);
  }
  duckdb_bind_set_bind_data(info, result, [](void*) {});  // not owned
}

void result_init(duckdb_init_info info) {
  duckdb_init_set_max_threads(info, 1);  // chunks in order
  duckdb_init_set_init_data(info, new idx_t(0), [](void* next) { delete static_cast<idx_t*>(next); });
}

void result_scan(duckdb_function_info info, duckdb_data_chunk out) {
  auto* result = static_cast<duckdb_result*>(duckdb_function_get_bind_data(info));
  auto* next = static_cast<idx_t*>(duckdb_function_get_init_data(info));
  if (*next >= duckdb_result_chunk_count(*result)) {
    duckdb_data_chunk_set_size(out, 0);
    return;
  }
  duckdb_data_chunk chunk = duckdb_result_get_chunk(*result, (*next)++);
  for (idx_t c = 0; c < duckdb_column_count(result); ++c)
    duckdb_vector_reference_vector(duckdb_data_chunk_get_vector(out, c), duckdb_data_chunk_get_vector(chunk, c));
  duckdb_data_chunk_set_size(out, duckdb_data_chunk_get_size(chunk));
  duckdb_destroy_data_chunk(&chunk);
}

bool register_handover(duckdb_connection conn) {
  duckdb_table_function function = duckdb_create_table_function();
  duckdb_table_function_set_name(function, "velmorine_result");
  duckdb_logical_type bigint = duckdb_create_logical_type(DUCKDB_TYPE_BIGINT);
  duckdb_table_function_add_parameter(function, bigint);
  duckdb_destroy_logical_type(&bigint);
  duckdb_table_function_set_bind(function, result_bind);
  duckdb_table_function_set_init(function, result_init);
  duckdb_table_function_set_function(function, result_scan);
  const bool ok = duckdb_register_table_function(conn, function) == DuckDBSuccess;
  duckdb_destroy_table_function(&function);
  return ok;
}

// Fills the cells of `columns` (all without a tag) with their text.
bool fill_texts(Connection* c, duckdb_result& result, const std::vector<idx_t>& columns,
                std::vector<std::vector<d::StoredCell>>& rows, QvErrorSlot* slot) {
  if (!c->handover_registered) c->handover_registered = register_handover(c->conn);
  int64_t key;
  {
    std::lock_guard lock(handover().mutex);
    key = handover().next++;
    handover().results[key] = &result;
  }
  std::string sql = "SELECT ";
  for (idx_t k = 0; k < columns.size(); ++k)
    sql += (k ? ", CAST(c" : "CAST(c") + std::to_string(columns[k]) + " AS VARCHAR)";
  sql += " FROM velmorine_result(" + std::to_string(key) + ")";
  duckdb_result texts{};
  const bool ok = duckdb_query(c->conn, sql.c_str(), &texts) == DuckDBSuccess;
  {
    std::lock_guard lock(handover().mutex);
    handover().results.erase(key);
  }
  if (!ok) {
    const char* why = duckdb_result_error(&texts);
    d::set_error(slot, why ? why : "DuckDB could not convert a value to text");
    duckdb_destroy_result(&texts);
    return false;
  }
  std::vector<idx_t> all(columns.size());
  for (idx_t k = 0; k < all.size(); ++k) all[k] = k;
  for_each_cell(
      texts, all,
      [&](idx_t k, duckdb_vector v, idx_t row, idx_t at_row) {
        if (at_row < rows.size()) rows[at_row][columns[k]] = d::bytes_cell(QV_DUCK_TEXT, string_at(v, row));
      },
      [](idx_t) {});
  duckdb_destroy_result(&texts);
  return true;
}

// Runs the text (all its statements; the last one's result is kept).
bool run(Connection* c, QvText sql, d::StoredResult* out, QvErrorSlot* slot) {
  const std::string text(d::view(sql));
  duckdb_result result{};
  const auto started = std::chrono::steady_clock::now();
  if (duckdb_query(c->conn, text.c_str(), &result) != DuckDBSuccess) {
    const char* why = duckdb_result_error(&result);
    d::set_error(slot, why ? why : "DuckDB query failed");
    duckdb_destroy_result(&result);
    return false;
  }
  bool ok = true;
  if (out) {
    const idx_t columns = duckdb_column_count(&result);
    std::vector<duckdb_type_id> types;
    std::vector<idx_t> tagged, untagged;
    for (idx_t i = 0; i < columns; ++i) {
      const char* name = duckdb_column_name(&result, i);
      out->columns.emplace_back(name ? name : "", type_name(&result, i));
      types.push_back(duckdb_column_type(&result, i));
      (has_tag(types.back()) ? tagged : untagged).push_back(i);
    }
    // Every row starts as nulls; the tagged cells come from the vectors.
    for_each_cell(
        result, tagged,
        [&](idx_t k, duckdb_vector v, idx_t row, idx_t at_row) {
          out->rows[at_row][tagged[k]] = cell_at(types[tagged[k]], v, row);
        },
        [&](idx_t total) { out->rows.resize(total, std::vector<d::StoredCell>(columns)); });
    if (!untagged.empty() && !out->rows.empty()) ok = fill_texts(c, result, untagged, out->rows, slot);
    out->rows_affected = duckdb_rows_changed(&result);
    out->elapsed_ms = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  }
  duckdb_destroy_result(&result);
  return ok;
}

Connection* connect_to(std::shared_ptr<Database> database, QvErrorSlot* slot) {
  auto c = std::make_unique<Connection>();
  c->database = std::move(database);
  if (duckdb_connect(c->database->db, &c->conn) != DuckDBSuccess) {
    d::set_error(slot, "Could not connect to the DuckDB database");
    return nullptr;
  }
  return c.release();
}

}  // namespace

QV_EXPORT void* qv_connect(const QvText* path, uint8_t readonly, QvErrorSlot* slot) {
  try {
    std::string error;
    auto database = velmorine::drivers::duckdb_files::open_database(std::string(d::view(*path)), readonly != 0, error);
    if (!database) {
      d::set_error(slot, error);
      return nullptr;
    }
    return connect_to(std::move(database), slot);
  } catch (...) {
    d::set_error(slot, "out of memory");
    return nullptr;
  }
}

QV_EXPORT void* qv_clone(void* connection, QvErrorSlot* slot) {
  try {
    return connect_to(static_cast<Connection*>(connection)->database, slot);
  } catch (...) {
    d::set_error(slot, "out of memory");
    return nullptr;
  }
}

QV_EXPORT void qv_close(void* connection) { delete static_cast<Connection*>(connection); }

QV_EXPORT void qv_execute(void* connection, QvText sql, QvErrorSlot* slot) {
  try {
    run(static_cast<Connection*>(connection), sql, nullptr, slot);
  } catch (...) {
    d::set_error(slot, "out of memory");
  }
}

QV_EXPORT void qv_execute_batch(void* connection, const QvText* sql, QvErrorSlot* slot) {
  qv_execute(connection, *sql, slot);
}

QV_EXPORT void qv_transaction(void* connection, const QvText* statements, uint64_t count, QvErrorSlot* slot) {
  auto* c = static_cast<Connection*>(connection);
  try {
    if (!run(c, QvText{reinterpret_cast<const uint8_t*>("BEGIN TRANSACTION;"), 18}, nullptr, slot)) return;
    for (uint64_t i = 0; i < count; ++i) {
      if (!run(c, statements[i], nullptr, slot)) {
        QvErrorSlot ignored{};
        run(c, QvText{reinterpret_cast<const uint8_t*>("ROLLBACK;"), 9}, nullptr, &ignored);
        d::free_error(ignored);
        return;
      }
    }
    run(c, QvText{reinterpret_cast<const uint8_t*>("COMMIT;"), 7}, nullptr, slot);
  } catch (...) {
    d::set_error(slot, "out of memory");
  }
}

QV_EXPORT void* qv_query(void* connection, QvText sql, QvErrorSlot* slot) {
  try {
    auto result = std::make_unique<d::StoredResult>();
    if (!run(static_cast<Connection*>(connection), sql, result.get(), slot)) return nullptr;
    return result.release();
  } catch (...) {
    d::set_error(slot, "out of memory");
    return nullptr;
  }
}

QV_EXPORT void qv_query_meta(QvQueryMeta* out, void* result) { static_cast<d::StoredResult*>(result)->meta(out); }
QV_EXPORT void qv_query_column(QvColumnInfo* out, void* result, uint64_t column) {
  static_cast<d::StoredResult*>(result)->column(out, column);
}
QV_EXPORT void qv_query_value(QvCell* out, void* result, uint64_t row, uint64_t column) {
  static_cast<d::StoredResult*>(result)->value(out, row, column);
}
QV_EXPORT void qv_free_query(void* result) { delete static_cast<d::StoredResult*>(result); }
QV_EXPORT void qv_free_error(QvErrorSlot slot) { d::free_error(slot); }
