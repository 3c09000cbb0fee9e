// The data-type names the table editors offer on this engine.
export default "uuid.bit.varbit.bool.bytes.date.decimal.float.real.double precision.inet.int.int2.int4.int8.interval.jsonb.serial.string.time.timetz.timestamp.timestamptz.tsquery.tsvector.geometry".split(".");
