// The part of the TCLIService interface (with the Databricks extension
// fields, ids 1281 and up) that the Velmorine client uses, for the fake
// warehouse of the engine's tests. Every field is the service's own (id, name
// and type as in the definitions @databricks/sql ships; real_driver.test.js
// checks it): a value record has field 1 alone, and a NULL of a row-based
// result is a value left unset.
namespace js TCLIService

struct THandleIdentifier {
  1: required binary guid,
  2: required binary secret,
}

struct TSessionHandle {
  1: required THandleIdentifier sessionId,
}

struct TOperationHandle {
  1: required THandleIdentifier operationId,
  2: required i32 operationType,
  3: required bool hasResultSet,
  4: optional double modifiedRowCount,
}

struct TStatus {
  1: required i32 statusCode,
  2: optional list<string> infoMessages,
  3: optional string sqlState,
  4: optional i32 errorCode,
  5: optional string errorMessage,
  6: optional string displayMessage,
}

struct TNamespace {
  1: optional string catalogName,
  2: optional string schemaName,
}

struct TOpenSessionReq {
  1: required i32 client_protocol,
  2: optional string username,
  3: optional string password,
  4: optional map<string, string> configuration,
  1282: optional i64 client_protocol_i64,
  1284: optional TNamespace initialNamespace,
  1285: optional bool canUseMultipleCatalogs,
}

struct TOpenSessionResp {
  1: required TStatus status,
  2: required i32 serverProtocolVersion,
  3: optional TSessionHandle sessionHandle,
  4: optional map<string, string> configuration,
}

struct TCloseSessionReq {
  1: required TSessionHandle sessionHandle,
}

struct TCloseSessionResp {
  1: required TStatus status,
}

struct TSparkGetDirectResults {
  1: required i64 maxRows,
  2: optional i64 maxBytes,
}

struct TExecuteStatementReq {
  1: required TSessionHandle sessionHandle,
  2: required string statement,
  3: optional map<string, string> confOverlay,
  4: optional bool runAsync,
  1281: optional TSparkGetDirectResults getDirectResults,
  5: optional i64 queryTimeout,
}

struct TGetOperationStatusReq {
  1: required TOperationHandle operationHandle,
}

struct TGetOperationStatusResp {
  1: required TStatus status,
  2: optional i32 operationState,
  3: optional string sqlState,
  4: optional i32 errorCode,
  5: optional string errorMessage,
  7: optional i64 operationStarted,
  8: optional i64 operationCompleted,
  9: optional bool hasResultSet,
  11: optional i64 numModifiedRows,
  1281: optional string displayMessage,
}

struct TPrimitiveTypeEntry {
  1: required i32 type,
}

struct TArrayTypeEntry {
  1: required i32 objectTypePtr,
}

union TTypeEntry {
  1: TPrimitiveTypeEntry primitiveEntry,
  2: TArrayTypeEntry arrayEntry,
}

struct TTypeDesc {
  1: required list<TTypeEntry> types,
}

struct TColumnDesc {
  1: required string columnName,
  2: required TTypeDesc typeDesc,
  3: required i32 position,
  4: optional string comment,
}

struct TTableSchema {
  1: required list<TColumnDesc> columns,
}

struct TGetResultSetMetadataReq {
  1: required TOperationHandle operationHandle,
}

struct TGetResultSetMetadataResp {
  1: required TStatus status,
  2: optional TTableSchema schema,
  1281: optional i32 resultFormat,
}

struct TBoolValue { 1: optional bool value }
struct TByteValue { 1: optional i8 value }
struct TI16Value { 1: optional i16 value }
struct TI32Value { 1: optional i32 value }
struct TI64Value { 1: optional i64 value }
struct TDoubleValue { 1: optional double value }
struct TStringValue { 1: optional string value }

union TColumnValue {
  1: TBoolValue boolVal,
  2: TByteValue byteVal,
  3: TI16Value i16Val,
  4: TI32Value i32Val,
  5: TI64Value i64Val,
  6: TDoubleValue doubleVal,
  7: TStringValue stringVal,
}

struct TRow {
  1: required list<TColumnValue> colVals,
}

struct TBoolColumn { 1: required list<bool> values, 2: required binary nulls }
struct TByteColumn { 1: required list<i8> values, 2: required binary nulls }
struct TI16Column { 1: required list<i16> values, 2: required binary nulls }
struct TI32Column { 1: required list<i32> values, 2: required binary nulls }
struct TI64Column { 1: required list<i64> values, 2: required binary nulls }
struct TDoubleColumn { 1: required list<double> values, 2: required binary nulls }
struct TStringColumn { 1: required list<string> values, 2: required binary nulls }
struct TBinaryColumn { 1: required list<binary> values, 2: required binary nulls }

union TColumn {
  1: TBoolColumn boolVal,
  2: TByteColumn byteVal,
  3: TI16Column i16Val,
  4: TI32Column i32Val,
  5: TI64Column i64Val,
  6: TDoubleColumn doubleVal,
  7: TStringColumn stringVal,
  8: TBinaryColumn binaryVal,
}

struct TSparkArrowBatch {
  1: required binary batch,
  2: required i64 rowCount,
}

struct TRowSet {
  1: required i64 startRowOffset,
  2: required list<TRow> rows,
  3: optional list<TColumn> columns,
  1281: optional list<TSparkArrowBatch> arrowBatches,
}

struct TFetchResultsReq {
  1: required TOperationHandle operationHandle,
  2: required i32 orientation,
  3: required i64 maxRows,
  4: optional i16 fetchType,
  1281: optional i64 maxBytes,
  1282: optional i64 startRowOffset,
  1283: optional bool includeResultSetMetadata,
}

struct TFetchResultsResp {
  1: required TStatus status,
  2: optional bool hasMoreRows,
  3: optional TRowSet results,
  1281: optional TGetResultSetMetadataResp resultSetMetadata,
}

struct TCloseOperationReq {
  1: required TOperationHandle operationHandle,
}

struct TCloseOperationResp {
  1: required TStatus status,
}

struct TCancelOperationReq {
  1: required TOperationHandle operationHandle,
}

struct TCancelOperationResp {
  1: required TStatus status,
}

struct TSparkDirectResults {
  1: optional TGetOperationStatusResp operationStatus,
  2: optional TGetResultSetMetadataResp resultSetMetadata,
  3: optional TFetchResultsResp resultSet,
  4: optional TCloseOperationResp closeOperation,
}

struct TExecuteStatementResp {
  1: required TStatus status,
  2: optional TOperationHandle operationHandle,
  1281: optional TSparkDirectResults directResults,
}

service TCLIService {
  TOpenSessionResp OpenSession(1: TOpenSessionReq req),
  TCloseSessionResp CloseSession(1: TCloseSessionReq req),
  TExecuteStatementResp ExecuteStatement(1: TExecuteStatementReq req),
  TGetOperationStatusResp GetOperationStatus(1: TGetOperationStatusReq req),
  TGetResultSetMetadataResp GetResultSetMetadata(1: TGetResultSetMetadataReq req),
  TFetchResultsResp FetchResults(1: TFetchResultsReq req),
  TCancelOperationResp CancelOperation(1: TCancelOperationReq req),
  TCloseOperationResp CloseOperation(1: TCloseOperationReq req),
}
