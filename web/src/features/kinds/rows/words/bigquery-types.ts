// The data-type names the table editors offer on this engine.
export default ["int64", "array", "bool", "boolean", "bytes", "date", "datetime", "geography", "interval", "json", "numeric", "bignumeric", "float64", "range", "string", "struct", "time", "timestamp"];
