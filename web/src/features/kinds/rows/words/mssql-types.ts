// The data-type names the table editors offer on this engine.
export default "bigint.numeric.bit.smallint.decimal.smallmoney.int.tinyint.money.float.real.date.datetimeoffset.datetime2.smalldatetime.datetime.time.char.varchar.text.nchar.nvarchar.ntext.binary.varbinary.image.xml".split(".");
