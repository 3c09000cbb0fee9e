// The DuckDB driver over libduckdb's C API. A connection handle owns one
// DuckDB connection and shares the database with its clones; the database
// closes with its last connection. Results are copied out whole, each cell
// by its column's type (types without a tag of their own as DuckDB's text).
#include "../common/driver_support.hpp"
#include "duckdb_api.h"

#include <chrono>
#include <memory>
#include <new>
#include <string>

namespace d = velmorine::drivers;

namespace {

struct Database {
  duckdb_database db = nullptr;
  ~Database() { duckdb_close(&db); }
};

struct Connection {
  std::shared_ptr<Database> database;
  duckdb_connection conn = nullptr;
  ~Connection() { duckdb_disconnect(&conn); }
};

std::string type_name(duckdb_result* result, idx_t col) {
  switch (duckdb_column_type(result, col)) {
    case DUCKDB_TYPE_BOOLEAN: return "BOOLEAN";
    case DUCKDB_TYPE_TINYINT: return "TINYINT";
    case DUCKDB_TYPE_SMALLINT: return "SMALLINT";
    case DUCKDB_TYPE_INTEGER: return "INTEGER";
    case DUCKDB_TYPE_BIGINT: return "BIGINT";
    case DUCKDB_TYPE_UTINYINT: return "UTINYINT";
    case DUCKDB_TYPE_USMALLINT: return "USMALLINT";
    case DUCKDB_TYPE_UINTEGER: return "UINTEGER";
    case DUCKDB_TYPE_UBIGINT: return "UBIGINT";
    case DUCKDB_TYPE_FLOAT: return "FLOAT";
    case DUCKDB_TYPE_DOUBLE: return "DOUBLE";
    case DUCKDB_TYPE_TIMESTAMP: return "TIMESTAMP";
    case DUCKDB_TYPE_DATE: return "DATE";
    case DUCKDB_TYPE_TIME: return "TIME";
    case DUCKDB_TYPE_INTERVAL: return "INTERVAL";
    case DUCKDB_TYPE_HUGEINT: return "HUGEINT";
    case DUCKDB_TYPE_UHUGEINT: return "UHUGEINT";
    case DUCKDB_TYPE_VARCHAR: return "VARCHAR";
    case DUCKDB_TYPE_BLOB: return "BLOB";
    case DUCKDB_TYPE_DECIMAL: {
      duckdb_logical_type type = duckdb_column_logical_type(result, col);
      std::string name = "DECIMAL(" + std::to_string(duckdb_decimal_width(type)) + "," +
                         std::to_string(duckdb_decimal_scale(type)) + ")";
      duckdb_destroy_logical_type(&type);
      return name;
    }
    case DUCKDB_TYPE_TIMESTAMP_S: return "TIMESTAMP_S";
    case DUCKDB_TYPE_TIMESTAMP_MS: return "TIMESTAMP_MS";
    case DUCKDB_TYPE_TIMESTAMP_NS: return "TIMESTAMP_NS";
    case DUCKDB_TYPE_ENUM: return "ENUM";
    case DUCKDB_TYPE_LIST: return "LIST";
    case DUCKDB_TYPE_STRUCT: return "STRUCT";
    case DUCKDB_TYPE_MAP: return "MAP";
    case DUCKDB_TYPE_UUID: return "UUID";
    case DUCKDB_TYPE_UNION: return "UNION";
    case DUCKDB_TYPE_BIT: return "BIT";
    case DUCKDB_TYPE_TIME_TZ: return "TIME WITH TIME ZONE";
    case DUCKDB_TYPE_TIMESTAMP_TZ: return "TIMESTAMP WITH TIME ZONE";
    case DUCKDB_TYPE_ARRAY: return "ARRAY";
    case DUCKDB_TYPE_BIGNUM: return "BIGNUM";
    case DUCKDB_TYPE_SQLNULL: return "NULL";
  }
  return "";
}

d::StoredCell cell_at(duckdb_result* r, duckdb_type_id type, idx_t col, idx_t row) {
  if (duckdb_value_is_null(r, col, row)) return d::StoredCell{};
  switch (type) {
    case DUCKDB_TYPE_BOOLEAN: return d::scalar_cell<uint8_t>(QV_DUCK_BOOL, duckdb_value_boolean(r, col, row) ? 1 : 0);
    case DUCKDB_TYPE_TINYINT: return d::scalar_cell(QV_DUCK_I8, duckdb_value_int8(r, col, row));
    case DUCKDB_TYPE_SMALLINT: return d::scalar_cell(QV_DUCK_I16, duckdb_value_int16(r, col, row));
    case DUCKDB_TYPE_INTEGER: return d::scalar_cell(QV_DUCK_I32, duckdb_value_int32(r, col, row));
    case DUCKDB_TYPE_BIGINT: return d::scalar_cell(QV_DUCK_I64, duckdb_value_int64(r, col, row));
    case DUCKDB_TYPE_UTINYINT: return d::scalar_cell(QV_DUCK_U8, duckdb_value_uint8(r, col, row));
    case DUCKDB_TYPE_USMALLINT: return d::scalar_cell(QV_DUCK_U16, duckdb_value_uint16(r, col, row));
    case DUCKDB_TYPE_UINTEGER: return d::scalar_cell(QV_DUCK_U32, duckdb_value_uint32(r, col, row));
    case DUCKDB_TYPE_UBIGINT: return d::scalar_cell(QV_DUCK_U64, duckdb_value_uint64(r, col, row));
    case DUCKDB_TYPE_FLOAT: return d::scalar_cell(QV_DUCK_F32, duckdb_value_float(r, col, row));
    case DUCKDB_TYPE_DOUBLE: return d::scalar_cell(QV_DUCK_F64, duckdb_value_double(r, col, row));
    case DUCKDB_TYPE_BLOB: {
      duckdb_blob blob = duckdb_value_blob(r, col, row);
      std::string bytes(static_cast<const char*>(blob.data), blob.size);
      duckdb_free(blob.data);
      return d::bytes_cell(QV_DUCK_BLOB, std::move(bytes));
    }
    default: {
      char* text = duckdb_value_varchar(r, col, row);
      std::string value = text ? text : "";
      duckdb_free(text);
      return d::bytes_cell(QV_DUCK_TEXT, std::move(value));
    }
  }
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
  if (out) {
    const idx_t columns = duckdb_column_count(&result);
    const idx_t rows = duckdb_row_count(&result);
    std::vector<duckdb_type_id> types;
    for (idx_t i = 0; i < columns; ++i) {
      const char* name = duckdb_column_name(&result, i);
      out->columns.emplace_back(name ? name : "", type_name(&result, i));
      types.push_back(duckdb_column_type(&result, i));
    }
    out->rows.reserve(rows);
    for (idx_t r = 0; r < rows; ++r) {
      std::vector<d::StoredCell> row;
      row.reserve(columns);
      for (idx_t col = 0; col < columns; ++col) row.push_back(cell_at(&result, types[col], col, r));
      out->rows.push_back(std::move(row));
    }
    out->rows_affected = duckdb_rows_changed(&result);
    out->elapsed_ms = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  }
  duckdb_destroy_result(&result);
  return true;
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
    const std::string file(d::view(*path));
    duckdb_config config = nullptr;
    if (duckdb_create_config(&config) != DuckDBSuccess) {
      d::set_error(slot, "Could not create the DuckDB configuration");
      return nullptr;
    }
    if (readonly) duckdb_set_config(config, "access_mode", "READ_ONLY");
    auto database = std::make_shared<Database>();
    char* error = nullptr;
    const duckdb_state opened = duckdb_open_ext(file.empty() ? nullptr : file.c_str(), &database->db, config, &error);
    duckdb_destroy_config(&config);
    if (opened != DuckDBSuccess) {
      d::set_error(slot, error ? error : "Could not open the DuckDB database");
      duckdb_free(error);
      database->db = nullptr;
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
