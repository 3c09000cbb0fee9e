/* The C interface between Velmorine and a native engine driver: every driver
 * library exports these entry points, undecorated, with C linkage. Handles
 * are opaque to the caller. Texts are UTF-8, never NUL-terminated; a count
 * of 0 means the pointer is not read.
 *
 * Ownership: the driver owns connection handles (until qv_close), result
 * handles and every byte a column or cell points to (until qv_free_query) and
 * error messages (until qv_free_error). The caller owns every record and text
 * it passes, for the duration of the call only.
 *
 * Errors: every call with a slot leaves it zero on success; on failure the
 * driver stores a message it allocated there, returns no handle, and the
 * caller hands the slot to qv_free_error after copying the text. */
#ifndef VELMORINE_QV_ABI_H
#define VELMORINE_QV_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvText {
  const uint8_t* ptr;
  uint64_t len;
} QvText;

typedef struct QvErrorSlot {
  uint8_t* ptr;
  uint64_t len;
} QvErrorSlot;

/* SQLCipher, PGlite, local libSQL and local Turso fill the first three
 * fields; DuckDB adds the statement's elapsed milliseconds. */
typedef struct QvQueryMeta {
  uint64_t column_count;
  uint64_t row_count;
  uint64_t rows_affected;
  uint64_t elapsed_ms;
} QvQueryMeta;

typedef struct QvColumnInfo {
  QvText name;
  QvText type_name;
} QvColumnInfo;

/* A scalar sits at the start of `payload` at its natural width; a text or a
 * blob is a QvText. The tag sets are per engine (below). */
typedef struct QvCell {
  uint32_t tag;
  uint32_t padding;
  union {
    uint8_t bytes[16];
    uint8_t boolean;
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f32;
    double f64;
    QvText text;
  } payload;
} QvCell;

/* Tags of the SQLite family (SQLCipher, local libSQL, local Turso). */
enum { QV_SQLITE_NULL = 0, QV_SQLITE_I64 = 1, QV_SQLITE_F64 = 2, QV_SQLITE_BLOB = 3, QV_SQLITE_TEXT = 4 };
/* Tags of PGlite. */
enum { QV_PG_NULL = 0, QV_PG_BOOL = 1, QV_PG_I64 = 2, QV_PG_F64 = 3, QV_PG_U32 = 4, QV_PG_BLOB = 5, QV_PG_TEXT = 6 };
/* Tags of DuckDB. */
enum {
  QV_DUCK_NULL = 0, QV_DUCK_BOOL = 1, QV_DUCK_I8 = 2, QV_DUCK_I16 = 3, QV_DUCK_I32 = 4, QV_DUCK_I64 = 5,
  QV_DUCK_U8 = 6, QV_DUCK_U16 = 7, QV_DUCK_U32 = 8, QV_DUCK_U64 = 9, QV_DUCK_F32 = 10, QV_DUCK_F64 = 11,
  QV_DUCK_TEXT = 12, QV_DUCK_BLOB = 13
};

/* Open options of the engines that take a record. */
typedef struct QvSqlCipherConnectOptions {
  QvText path;
  uint8_t readonly;
  QvText key;
} QvSqlCipherConnectOptions;

typedef struct QvLibsqlConnectOptions {
  QvText path;
  uint8_t readonly;
} QvLibsqlConnectOptions;

typedef struct QvTursoConnectEncryption {
  QvText cipher;
  QvText key;
} QvTursoConnectEncryption;

typedef struct QvTursoConnectOptions {
  QvText path;
  const QvTursoConnectEncryption* encryption; /* null: not encrypted */
} QvTursoConnectOptions;

/* qv_connect differs per engine:
 *   DuckDB:                    void* qv_connect(const QvText* path, uint8_t readonly, QvErrorSlot* slot);
 *   PGlite:                    void* qv_connect(const QvText* path, QvErrorSlot* slot);
 *   SQLCipher, libSQL, Turso:  void* qv_connect(const Qv...ConnectOptions* options, QvErrorSlot* slot); */
typedef void* (*QvConnectPathReadonly)(const QvText* path, uint8_t readonly, QvErrorSlot* slot);
typedef void* (*QvConnectPath)(const QvText* path, QvErrorSlot* slot);
typedef void* (*QvConnectOptions)(const void* options, QvErrorSlot* slot);

typedef void* (*QvClone)(void* connection, QvErrorSlot* slot);
typedef void (*QvClose)(void* connection);
typedef void (*QvExecute)(void* connection, QvText sql, QvErrorSlot* slot);
typedef void (*QvExecuteBatch)(void* connection, const QvText* sql, QvErrorSlot* slot);
typedef void (*QvTransaction)(void* connection, const QvText* statements, uint64_t count, QvErrorSlot* slot);
typedef void* (*QvQuery)(void* connection, QvText sql, QvErrorSlot* slot);
typedef void (*QvQueryMetaFn)(QvQueryMeta* out, void* result);
typedef void (*QvQueryColumn)(QvColumnInfo* out, void* result, uint64_t column);
typedef void (*QvQueryValue)(QvCell* out, void* result, uint64_t row, uint64_t column);
typedef void (*QvFreeQuery)(void* result);
typedef void (*QvFreeError)(QvErrorSlot slot);

#ifdef __cplusplus
}
#endif

#endif
