// The data-type names the table editors offer on this engine.
export default ["text", "string", "int", "bit", "bigint", "bool", "timestamp", "float", "json", "float_vector", "multi", "mva", "multi64", "mva64"];
