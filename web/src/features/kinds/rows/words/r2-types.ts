// The data-type names the table editors offer on this engine.
export default ["BOOLEAN", "INT", "INTEGER", "BIGINT", "FLOAT", "REAL", "DOUBLE", "VARCHAR", "CHAR", "TEXT", "STRING", "TIMESTAMP", "TIMESTAMPTZ", "BYTEA", "DATE", "STRUCT", "ARRAY", "MAP"];
