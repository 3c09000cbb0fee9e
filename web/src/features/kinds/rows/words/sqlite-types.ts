// The data-type names the table editors offer on this engine.
export default ["integer", "text", "blob", "real"];
