// The data-type names the table editors offer on this engine.
export default "serial.bit.bool.box.bytea.char.cidr.circle.date.daterange.float4.float8.inet.int2.int4.int4range.int8.int8range.interval.json.jsonb.line.lseg.macaddr.macaddr8.money.numeric.numrange.point.polygon.text.time.timestamp.timestamptz.timetz.tsquery.tsrange.tstzrange.tsvector.uuid.varbit.varchar".split(".");
