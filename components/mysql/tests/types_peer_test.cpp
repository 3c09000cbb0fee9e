// Every column type MariaDB has, read back through the text protocol: the
// datatype text each column reports and the cell each value becomes.
#include "support/run.hpp"

#include <test_support/peers.hpp>

namespace velmorine::mysql::testing {
namespace {

using cell::CellValue;

// One case is one column of a single shared table, and its index links the definition, the
// inserted value and the checked result.
struct TypeCase {
  std::string column;    // the column's definition
  // Pasted into the SQL as it stands, so strings bring their own quotes and expressions such as
  // x'FF00' or POINT(0.5, -1.25) work too.
  std::string literal;   // the value inserted
  // This follows the protocol's type rather than the declared one: TINYTEXT, LONGTEXT and JSON all
  // report "blob", while CHAR, BINARY, ENUM and UUID report "string".
  std::string datatype;  // what the result reports
  CellValue cell;
};

// Builds a one-row table with a column per case, so a single CREATE, INSERT and SELECT cover all
// types. The price is that one definition or literal the server refuses fails the whole test
// before any cell is compared.
TEST(MariaDbTypes, EveryTypeAndItsCell) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  // Integers are tested at an end of their range, and MEDIUMINT widens to a 64-bit cell. DECIMAL
  // stays text, which keeps all 65 digits and the declared scale: 12.5 in DECIMAL(5,2) reads
  // "12.50". Binary columns give text when their bytes are valid UTF-8 and Bytes otherwise, so
  // VARBINARY yields "abc" for 'abc' but Bytes for x'80'. Geometry becomes well-known text without
  // its SRID: the point stored with 4326 reads "POINT(10 20)".
  const std::vector<TypeCase> cases = {
      {"TINYINT", "-128", "tinyint", CellValue(std::int8_t{-128})},
      {"TINYINT UNSIGNED", "255", "tinyint unsigned", CellValue(std::uint8_t{255})},
      {"SMALLINT", "-32768", "smallint", CellValue(std::int16_t{-32768})},
      {"SMALLINT UNSIGNED", "65535", "smallint unsigned", CellValue(std::uint16_t{65535})},
      {"MEDIUMINT", "-8388608", "mediumint", CellValue(std::int64_t{-8388608})},
      {"MEDIUMINT UNSIGNED", "16777215", "mediumint unsigned", CellValue(std::uint64_t{16777215})},
      {"INT", "-2147483648", "int", CellValue(std::int32_t{-2147483647 - 1})},
      {"INT UNSIGNED", "4294967295", "int unsigned", CellValue(std::uint32_t{4294967295u})},
      {"BIGINT", "-9223372036854775808", "bigint", CellValue(std::int64_t(INT64_MIN))},
      {"BIGINT UNSIGNED", "18446744073709551615", "bigint unsigned", CellValue(std::uint64_t(UINT64_MAX))},
      {"FLOAT", "1.5", "float", CellValue(1.5f)},
      {"DOUBLE", "-2.5e-300", "double", CellValue(-2.5e-300)},
      {"DECIMAL(65,30)", "12345678901234567890123456789012345.123456789012345678901234567890", "decimal",
       CellValue("12345678901234567890123456789012345.123456789012345678901234567890")},
      {"DECIMAL(5,2)", "12.5", "decimal", CellValue("12.50")},
      {"BIT(3)", "b'101'", "bit", CellValue("101")},
      {"BIT(10)", "b'1000000001'", "bit", CellValue("1000000001")},
      {"BIT(64)", "18446744073709551615", "bit", CellValue(std::string(64, '1'))},
      {"DATE", "'0000-00-00'", "date", CellValue("0000-00-00")},
      {"DATE", "'2024-00-00'", "date", CellValue("2024-00-00")},
      {"DATETIME(6)", "'0000-00-00 00:00:00'", "datetime", CellValue("0000-00-00 00:00:00.000000")},
      {"DATETIME", "'2024-02-29 23:59:59'", "datetime", CellValue("2024-02-29 23:59:59")},
      {"TIMESTAMP", "'2024-01-02 03:04:05'", "timestamp", CellValue("2024-01-02 03:04:05")},
      {"TIME(3)", "'-838:59:59.000'", "time", CellValue("-838:59:59.000")},
      {"YEAR", "2024", "year", CellValue("2024")},
      {"CHAR(5)", "'ab'", "string", CellValue("ab")},
      {"VARCHAR(10)", "'h\xC3\xA9'", "varchar", CellValue("h\xC3\xA9")},
      {"BINARY(2)", "x'FF00'", "string", CellValue(cell::Bytes{0xFF, 0x00})},
      {"VARBINARY(5)", "x'80'", "varchar", CellValue(cell::Bytes{0x80})},
      {"VARBINARY(5)", "'abc'", "varchar", CellValue("abc")},
      {"TINYBLOB", "x'C0'", "blob", CellValue(cell::Bytes{0xC0})},
      {"BLOB", "x'FFFE'", "blob", CellValue(cell::Bytes{0xFF, 0xFE})},
      {"MEDIUMBLOB", "'text'", "blob", CellValue("text")},
      {"LONGBLOB", "x'00FF'", "blob", CellValue(cell::Bytes{0x00, 0xFF})},
      {"TINYTEXT", "'t'", "blob", CellValue("t")},
      {"TEXT", "'text'", "blob", CellValue("text")},
      {"MEDIUMTEXT", "'m'", "blob", CellValue("m")},
      {"LONGTEXT", "'l'", "blob", CellValue("l")},
      {"ENUM('a','b')", "'b'", "string", CellValue("b")},
      {"SET('a','b')", "'a,b'", "string", CellValue("a,b")},
      // MariaDB's JSON is a LONGTEXT: it arrives as text, unchanged
      {"JSON", "'{\"b\":1,\"a\":[]}'", "blob", CellValue("{\"b\":1,\"a\":[]}")},
      {"GEOMETRY", "ST_GeomFromText('POINT(1 2)')", "geometry", CellValue("POINT(1 2)")},
      {"POINT", "POINT(0.5, -1.25)", "geometry", CellValue("POINT(0.5 -1.25)")},
      {"LINESTRING", "ST_GeomFromText('LINESTRING(0 0,1 1)')", "geometry", CellValue("LINESTRING(0 0,1 1)")},
      {"POLYGON", "ST_GeomFromText('POLYGON((0 0,1 0,1 1,0 0))')", "geometry", CellValue("POLYGON((0 0,1 0,1 1,0 0))")},
      {"MULTIPOINT", "ST_GeomFromText('MULTIPOINT(1 2,3 4)')", "geometry", CellValue("MULTIPOINT(1 2,3 4)")},
      {"MULTILINESTRING", "ST_GeomFromText('MULTILINESTRING((0 0,1 1),(2 2,3 3))')", "geometry",
       CellValue("MULTILINESTRING((0 0,1 1),(2 2,3 3))")},
      {"MULTIPOLYGON", "ST_GeomFromText('MULTIPOLYGON(((0 0,1 0,1 1,0 0)))')", "geometry",
       CellValue("MULTIPOLYGON(((0 0,1 0,1 1,0 0)))")},
      {"GEOMETRYCOLLECTION", "ST_GeomFromText('GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(0 0,1 1))')", "geometry",
       CellValue("GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(0 0,1 1))")},
      {"GEOMETRY", "ST_GeomFromText('GEOMETRYCOLLECTION EMPTY')", "geometry", CellValue("GEOMETRYCOLLECTION EMPTY")},
      {"GEOMETRY REF_SYSTEM_ID=4326", "ST_GeomFromText('POINT(10 20)', 4326)", "geometry", CellValue("POINT(10 20)")},
      {"INET4", "'192.0.2.1'", "string", CellValue("192.0.2.1")},
      {"INET6", "'2001:db8::1'", "string", CellValue("2001:db8::1")},
      {"UUID", "'123e4567-e89b-12d3-a456-426614174000'", "string", CellValue("123e4567-e89b-12d3-a456-426614174000")},
      {"VARCHAR(3)", "NULL", "varchar", CellValue()},
  };
  auto conn = connect_or_die(peer_options());
  // Pins the session before any value is stored, so the result does not hang on server defaults:
  // sql_mode governs whether dates such as 2024-00-00 are accepted, and the time zone governs how
  // TIMESTAMP values are converted.
  ASSERT_TRUE(run(mysql_execute(conn, "SET SESSION sql_mode = ''; SET SESSION time_zone = '+00:00'")));
  // A temporary table is visible only to the connection that made it and goes away with it, so all
  // steps must use the same conn, and parallel runs do not collide.
  std::string create = "CREATE TEMPORARY TABLE every_type (";
  std::string values = "INSERT INTO every_type VALUES (";
  // Both lists grow in step, so column c3, a SMALLINT UNSIGNED, receives the literal 65535 of case
  // 3. The comma operator puts both separators under the one if, which skips them for the first
  // case.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i) create += ", ", values += ", ";
    create += "c" + std::to_string(i) + " " + cases[i].column;
    values += cases[i].literal;
  }
  auto made = run(mysql_execute(conn, create + ")"));
  ASSERT_TRUE(made) << made.error().text;
  auto put = run(mysql_execute(conn, values + ")"));
  ASSERT_TRUE(put) << put.error().text;
  // SELECT * returns columns in the order they were defined, which is what lets the loop below
  // compare by index.
  auto out = run(mysql_query(conn, "SELECT * FROM every_type"));
  ASSERT_TRUE(out) << out.error().text;
  // These two must stop the test on a mismatch, because the loop indexes columns and the first row
  // without further checks.
  ASSERT_EQ(out->columns.size(), cases.size());
  ASSERT_EQ(out->rows.size(), 1u);
  // EXPECT keeps going after a mismatch, so one run shows every type that differs, each named by
  // its definition.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(out->columns[i].name, "c" + std::to_string(i));
    EXPECT_EQ(out->columns[i].datatype, cases[i].datatype) << cases[i].column;
    EXPECT_EQ(out->rows[0][i], cases[i].cell) << cases[i].column << " " << cases[i].literal;
  }
}

TEST(MariaDbTypes, ExpressionsWithoutTable) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  // Two statements go out in one call, but only the first result is returned: three columns and
  // one row, with no trace of the 2. The connection must still be ready for the next query, so the
  // second result cannot be left pending.
  auto out = run(mysql_query(conn, "SELECT 1 AS one, NULL AS nothing, 'é' AS `naïve`; SELECT 2"));
  ASSERT_TRUE(out) << out.error().text;
  ASSERT_EQ(out->columns.size(), 3u);
  EXPECT_EQ(out->columns[0].datatype, "int");
  // A bare NULL has no other type to take, so the column itself reports "null".
  EXPECT_EQ(out->columns[1].datatype, "null");
  EXPECT_EQ(out->columns[2].name, "naïve");
  ASSERT_EQ(out->rows.size(), 1u);
  EXPECT_EQ(out->rows[0][0], CellValue(std::int32_t{1}));
  EXPECT_EQ(out->rows[0][1], CellValue());
  EXPECT_EQ(out->rows[0][2], CellValue("é"));
  // The reported type follows the expression's value range: 1 above was an int, while this literal
  // needs a bigint. The cast of 1 arrives as int unsigned, so its cell is 32 bits wide and not 64.
  auto big = run(mysql_query(conn, "SELECT 9223372036854775807 AS b, CAST(1 AS UNSIGNED) AS u"));
  ASSERT_TRUE(big) << big.error().text;
  EXPECT_EQ(big->columns[0].datatype, "bigint");
  EXPECT_EQ(big->columns[1].datatype, "int unsigned");
  EXPECT_EQ(big->rows[0][1], CellValue(std::uint32_t{1}));
}

// A value that cannot be converted is a fault of the data, not of the link: the query fails, yet
// the same session must go on answering.
TEST(MariaDbTypes, InvalidUtf8InATextColumnFailsAndKeepsTheConnection) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  // A user variable lives only as long as its session. After a silent reconnect @kept would be
  // NULL and the sum at the end would not be 42.
  ASSERT_TRUE(run(mysql_execute(conn, "SET @kept = 41")));
  // C3 BF is the UTF-8 form of a character that latin1 stores as the single byte FF.
  ASSERT_TRUE(run(mysql_execute(conn, "CREATE TEMPORARY TABLE l (s VARCHAR(5) CHARACTER SET latin1); "
                                      "INSERT INTO l VALUES ('\xC3\xBF')")));
  // Without result conversion the server sends the latin1 byte FF as text.
  ASSERT_TRUE(run(mysql_execute(conn, "SET character_set_results = NULL")));
  // FF can never begin a UTF-8 sequence, hence the failure at index 0. The kind is Other because
  // neither the server nor the transport reported an error.
  auto bad = run(mysql_query(conn, "SELECT s FROM l"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, MySqlErrorKind::Other);
  EXPECT_EQ(bad.error().text, "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0");
  auto kept = run(mysql_select(conn, "SELECT @kept + 1"));
  ASSERT_TRUE(kept) << kept.error().text;
  // Integer user variables compute as bigint, hence the 64-bit cell.
  EXPECT_EQ((*kept)[0][0], CellValue(std::int64_t{42}));
}

}  // namespace
}  // namespace velmorine::mysql::testing
