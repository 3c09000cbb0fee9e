/* The part of DuckDB's C API this driver calls, declared from its published
 * interface (libduckdb.so exports it; the package ships no header). */
#ifndef VELMORINE_DUCKDB_API_H
#define VELMORINE_DUCKDB_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t idx_t;
typedef enum { DuckDBSuccess = 0, DuckDBError = 1 } duckdb_state;
typedef int32_t duckdb_type_id;

typedef struct _duckdb_database { void* internal_ptr; }* duckdb_database;
typedef struct _duckdb_connection { void* internal_ptr; }* duckdb_connection;
typedef struct _duckdb_config { void* internal_ptr; }* duckdb_config;
typedef struct _duckdb_logical_type { void* internal_ptr; }* duckdb_logical_type;

typedef struct {
  void* data;
  idx_t size;
} duckdb_blob;

typedef struct {
  idx_t deprecated_column_count;
  idx_t deprecated_row_count;
  idx_t deprecated_rows_changed;
  void* deprecated_columns;
  char* deprecated_error_message;
  void* internal_data;
} duckdb_result;

/* duckdb_type values */
enum {
  DUCKDB_TYPE_BOOLEAN = 1, DUCKDB_TYPE_TINYINT = 2, DUCKDB_TYPE_SMALLINT = 3, DUCKDB_TYPE_INTEGER = 4,
  DUCKDB_TYPE_BIGINT = 5, DUCKDB_TYPE_UTINYINT = 6, DUCKDB_TYPE_USMALLINT = 7, DUCKDB_TYPE_UINTEGER = 8,
  DUCKDB_TYPE_UBIGINT = 9, DUCKDB_TYPE_FLOAT = 10, DUCKDB_TYPE_DOUBLE = 11, DUCKDB_TYPE_TIMESTAMP = 12,
  DUCKDB_TYPE_DATE = 13, DUCKDB_TYPE_TIME = 14, DUCKDB_TYPE_INTERVAL = 15, DUCKDB_TYPE_HUGEINT = 16,
  DUCKDB_TYPE_VARCHAR = 17, DUCKDB_TYPE_BLOB = 18, DUCKDB_TYPE_DECIMAL = 19, DUCKDB_TYPE_TIMESTAMP_S = 20,
  DUCKDB_TYPE_TIMESTAMP_MS = 21, DUCKDB_TYPE_TIMESTAMP_NS = 22, DUCKDB_TYPE_ENUM = 23, DUCKDB_TYPE_LIST = 24,
  DUCKDB_TYPE_STRUCT = 25, DUCKDB_TYPE_MAP = 26, DUCKDB_TYPE_UUID = 27, DUCKDB_TYPE_UNION = 28,
  DUCKDB_TYPE_BIT = 29, DUCKDB_TYPE_TIME_TZ = 30, DUCKDB_TYPE_TIMESTAMP_TZ = 31, DUCKDB_TYPE_UHUGEINT = 32,
  DUCKDB_TYPE_ARRAY = 33, DUCKDB_TYPE_ANY = 34, DUCKDB_TYPE_BIGNUM = 35, DUCKDB_TYPE_SQLNULL = 36
};

duckdb_state duckdb_open_ext(const char* path, duckdb_database* out, duckdb_config config, char** out_error);
void duckdb_close(duckdb_database* database);
duckdb_state duckdb_connect(duckdb_database database, duckdb_connection* out);
void duckdb_disconnect(duckdb_connection* connection);
duckdb_state duckdb_create_config(duckdb_config* out);
duckdb_state duckdb_set_config(duckdb_config config, const char* name, const char* option);
void duckdb_destroy_config(duckdb_config* config);
const char* duckdb_library_version(void);

duckdb_state duckdb_query(duckdb_connection connection, const char* query, duckdb_result* out);
void duckdb_destroy_result(duckdb_result* result);
const char* duckdb_result_error(duckdb_result* result);
idx_t duckdb_column_count(duckdb_result* result);
idx_t duckdb_row_count(duckdb_result* result);
idx_t duckdb_rows_changed(duckdb_result* result);
const char* duckdb_column_name(duckdb_result* result, idx_t col);
duckdb_type_id duckdb_column_type(duckdb_result* result, idx_t col);
duckdb_logical_type duckdb_column_logical_type(duckdb_result* result, idx_t col);
void duckdb_destroy_logical_type(duckdb_logical_type* type);
uint8_t duckdb_decimal_width(duckdb_logical_type type);
uint8_t duckdb_decimal_scale(duckdb_logical_type type);

bool duckdb_value_is_null(duckdb_result* result, idx_t col, idx_t row);
bool duckdb_value_boolean(duckdb_result* result, idx_t col, idx_t row);
int8_t duckdb_value_int8(duckdb_result* result, idx_t col, idx_t row);
int16_t duckdb_value_int16(duckdb_result* result, idx_t col, idx_t row);
int32_t duckdb_value_int32(duckdb_result* result, idx_t col, idx_t row);
int64_t duckdb_value_int64(duckdb_result* result, idx_t col, idx_t row);
uint8_t duckdb_value_uint8(duckdb_result* result, idx_t col, idx_t row);
uint16_t duckdb_value_uint16(duckdb_result* result, idx_t col, idx_t row);
uint32_t duckdb_value_uint32(duckdb_result* result, idx_t col, idx_t row);
uint64_t duckdb_value_uint64(duckdb_result* result, idx_t col, idx_t row);
float duckdb_value_float(duckdb_result* result, idx_t col, idx_t row);
double duckdb_value_double(duckdb_result* result, idx_t col, idx_t row);
char* duckdb_value_varchar(duckdb_result* result, idx_t col, idx_t row);
duckdb_blob duckdb_value_blob(duckdb_result* result, idx_t col, idx_t row);
void duckdb_free(void* ptr);

#ifdef __cplusplus
}
#endif

#endif
