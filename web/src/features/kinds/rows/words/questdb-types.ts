// The data-type names the table editors offer on this engine.
export default ["uuid", "array", "binary", "boolean", "byte", "char", "date", "double", "float", "geohash", "int", "interval", "ipv4", "long", "long256", "short", "string", "symbol", "timestamp", "timestamp_ns", "varchar"];
