// The export script loaded by psql into the PostgreSQL peer: every value
// kind must be a literal that PostgreSQL accepts for its column type.
#include <batch_insert/export.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bi = velmorine::batch_insert;
using velmorine::test_support::TempDir;
using velmorine::test_support::env;

namespace {

// An unset variable reads as an empty string.
std::string var(const char* name) { return env(name).value_or(""); }

// Runs psql on one script file and returns its output, or "psql failed: ...".
std::string psql_file(const std::string& file) {
  // -X ignores the user's psqlrc, and -q, -t and -A strip everything but the values, so a query's
  // output can be compared as plain text. ON_ERROR_STOP makes a failing statement end the run with
  // a nonzero status, and 2>&1 puts its message in the returned text.
  std::string cmd = "PGPASSWORD='" + var("VELMORINE_PG_PASSWORD") + "' psql -X -q -t -A -v ON_ERROR_STOP=1 -h '" +
                    var("VELMORINE_PG_HOST") + "' -p '" + var("VELMORINE_PG_PORT") + "' -U velmorine -d '" +
                    var("VELMORINE_PG_DATABASE") + "' -f '" + file + "' 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  if (status != 0) return "psql failed: " + out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ExportPeer, ScriptLoadsThroughPsql) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  TempDir dir;
  auto path = (dir.path() / "insert-public.bi_peer.sql").string();
  // Covers each kind of value, with the integer at its full 64-bit range. The text column mixes
  // random text with a literal holding a quote and a backslash, and "n" can be NULL, its default
  // or a raw expression.
  std::vector<bi::InsertColumn> columns = {
      {"\"id\"", {bi::RandomInteger{INT64_MIN, INT64_MAX}}},
      {"\"f\"", {bi::RandomFloat{-1e6f, 1e6f}}},
      {"\"txt\"", {bi::RandomText{0, 30}, bi::CustomValue{"it's a \\ path", false}}},
      {"\"b\"", {bi::RandomBoolean{}}},
      {"\"u\"", {bi::RandomUuid{}}},
      {"\"e\"", {bi::RandomEmail{}}},
      {"\"ip\"", {bi::RandomIpAddress{bi::IpAddressKind::IPv4OrIPv6}}},
      {"\"d\"", {bi::RandomDate{}}},
      {"\"tm\"", {bi::RandomTime{}}},
      {"\"dt\"", {bi::RandomDatetime{}}},
      {"\"ts\"", {bi::RandomUnixTimestamp{true}}},
      {"\"n\"", {bi::NullValue{}, bi::DefaultValue{}, bi::CustomValue{"1 + 1", true}}},
      {"\"unused\"", {}},
  };
  ASSERT_TRUE(bi::export_batch_insert(path, {"\"public\".\"bi_peer\"", std::move(columns), 5000}));
  auto sql_file = (dir.path() / "q.sql").string();
  // The inner braces close the stream, and so flush the script, before psql opens it.
  auto psql = [&](const std::string& sql) {
    { std::ofstream(sql_file) << sql; }
    return psql_file(sql_file);
  };
  // Dropping a table that does not exist raises a notice, which would end up in the captured
  // output and break the comparison with "". Raising the message level keeps it out.
  ASSERT_EQ(psql("SET client_min_messages = warning; DROP TABLE IF EXISTS bi_peer; CREATE TABLE bi_peer (id bigint, f real, txt text, b boolean, "
                 "u uuid, e text, ip inet, d date, tm time, dt timestamp, ts bigint, n integer DEFAULT 7, "
                 "unused text DEFAULT 'none');"),
            "");
  EXPECT_EQ(psql_file(path), "");
  EXPECT_EQ(psql("SELECT count(*) FROM bi_peer;"), "5000");
  // "unused" has no generator, so it must hold its column default; "n" may be NULL, 7 from the
  // default or 2 from 1 + 1.
  EXPECT_EQ(psql("SELECT count(*) FROM bi_peer WHERE unused <> 'none' OR (n IS NOT NULL AND n NOT IN (2, 7));"), "0");
  // Whatever is not purely alphanumeric must be the custom text, with its quote and single
  // backslash intact.
  EXPECT_EQ(psql("SELECT count(*) FROM bi_peer WHERE txt !~ '^[A-Za-z0-9]*$' AND txt <> 'it''s a \\ path';"), "0");
  EXPECT_EQ(psql("SELECT count(DISTINCT u) FROM bi_peer;"), "5000");
  psql("DROP TABLE bi_peer;");
}

// A table where no column has a generator gets rows of its defaults, in the
// form PostgreSQL takes.
TEST(ExportPeer, RowsOfDefaultsLoadThroughPsql) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  TempDir dir;
  auto path = (dir.path() / "insert-public.bi_defaults.sql").string();
  // Three rows become three separate INSERT ... DEFAULT VALUES statements.
  ASSERT_TRUE(bi::export_batch_insert(path, {"\"public\".\"bi_defaults\"", {{"\"id\"", {}}, {"\"note\"", {}}}, 3},
                                      bi::LiteralStyle::Standard, bi::DefaultRowForm::DefaultValues));
  auto sql_file = (dir.path() / "q.sql").string();
  auto psql = [&](const std::string& sql) {
    { std::ofstream(sql_file) << sql; }
    return psql_file(sql_file);
  };
  ASSERT_EQ(psql("SET client_min_messages = warning; DROP TABLE IF EXISTS bi_defaults; "
                 "CREATE TABLE bi_defaults (id serial PRIMARY KEY, note text DEFAULT 'n');"),
            "");
  EXPECT_EQ(psql_file(path), "");
  // The serial ids 1 to 3 show that each statement inserted one row, and the n after each shows
  // the note default.
  EXPECT_EQ(psql("SELECT string_agg(id || note, ',' ORDER BY id) FROM bi_defaults;"), "1n,2n,3n");
  psql("DROP TABLE bi_defaults;");
}

}  // namespace
