// The simple-query exchange, type naming and recovery against the real peer.
#include "support/run.hpp"

#include <test_support/peers.hpp>

using namespace velmorine;
using namespace velmorine::pgsq;
using pgsq::testing::peer_config;
using pgsq::testing::run;

namespace {

// Hands back a connected client or ends the whole test program. Without a connection there is
// nothing to return, so the failure is recorded first and then the process aborts.
PgClient open(const std::string& user = "scram_user") {
  auto c = run(pgsq_connect(peer_config(user)));
  if (!c) {
    ADD_FAILURE() << c.error().message();
    std::abort();
  }
  return std::move(*c);
}

// A failed query is recorded as a non-fatal failure and yields an empty vector. Callers that index
// the result need their own check first, because the test carries on.
std::vector<SimpleQueryResult> query(PgClient& client, const std::string& sql) {
  auto r = run(simple_query(client, sql));
  EXPECT_TRUE(r) << sql << ": " << r.error().message();
  return r ? std::move(*r) : std::vector<SimpleQueryResult>{};
}

// Gives an empty string when the query failed, when its first result is not a row set and when the
// set has no rows. Tests that compare two cells for inequality must therefore also check that the
// cell is not empty.
std::string first_cell(PgClient& client, const std::string& sql) {
  auto r = query(client, sql);
  if (r.empty()) return {};
  auto* set = std::get_if<RowSet>(&r[0]);
  return set && !set->rows.empty() ? std::string(set->rows[0].text(0)) : std::string();
}

std::string datatype(const PgColumn& c) {
  return pg_type_name({c}).at(0).datatype;
}

}  // namespace

TEST(PgsqSimpleQueryPeer, BuiltinTableMatchesTheCatalog) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = open();
  auto r = query(client, "SELECT oid::int8, typname FROM pg_type");
  ASSERT_FALSE(r.empty());
  std::size_t matched = 0;
  for (const auto& row : std::get<RowSet>(r[0]).rows) {
    // OIDs are unsigned 32-bit numbers, so the text is parsed in a wider type and then narrowed.
    auto oid = static_cast<std::uint32_t>(std::stoull(std::string(row.text(0))));
    if (auto name = builtin_type_name(oid)) {
      EXPECT_EQ(*name, row.text(1)) << oid;
      ++matched;
    }
  }
  // The loop only visits types the server has. An entry of the table that the catalog lacks would
  // go unseen there, and only the two equal counts, 174 known and 174 matched, rule it out.
  EXPECT_EQ(builtin_type_count(), 174u);
  EXPECT_EQ(matched, 174u);
  EXPECT_FALSE(builtin_type_name(3220));  // pg_lsn is named by the server
}

TEST(PgsqSimpleQueryPeer, ResultsAndCounts) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = open();
  auto two = query(client, "SELECT 1::int4 AS a, 'x'::text AS b, now(); SELECT ARRAY[1,2]");
  // A statement that returns rows gives two entries, its row set and then its completion. Two
  // SELECTs make four: rows at 0 and 2, completions at 1 and 3.
  ASSERT_EQ(two.size(), 4u);
  const auto& first = std::get<RowSet>(two[0]);
  ASSERT_EQ(first.columns.size(), 3u);
  EXPECT_EQ(first.columns[0].name, "a");
  std::vector<std::string> types;
  for (const auto& c : first.columns) types.push_back(datatype(c));
  EXPECT_EQ(types, (std::vector<std::string>{"int4", "text", "timestamptz"}));
  // The completion of a SELECT is expected to count 0 although one row came back. The counts below
  // belong to statements that change rows.
  EXPECT_EQ(std::get<CommandCompleteResult>(two[1]).count, 0u);
  // PostgreSQL names an array type after its element type with a leading underscore.
  EXPECT_EQ(datatype(std::get<RowSet>(two[2]).columns[0]), "_int4");

  auto dml = query(client,
                   "CREATE TEMP TABLE t (n int); INSERT INTO t VALUES (1), (2); UPDATE t SET n = n + 1; "
                   "DROP TABLE IF EXISTS pgsq_missing_table; DELETE FROM t");
  // None of these five statements returns rows, so each gives one entry: INSERT is at 1, UPDATE at
  // 2 and DELETE at 4. The notice that the DROP at 3 raises for the missing table must not add an
  // entry.
  ASSERT_EQ(dml.size(), 5u);
  EXPECT_EQ(std::get<CommandCompleteResult>(dml[1]).count, 2u);
  EXPECT_EQ(std::get<CommandCompleteResult>(dml[2]).count, 2u);
  EXPECT_EQ(std::get<CommandCompleteResult>(dml[4]).count, 2u);

  EXPECT_TRUE(query(client, "").empty());
  EXPECT_TRUE(query(client, "  -- only a comment").empty());
}

TEST(PgsqSimpleQueryPeer, ServerErrorKeepsTheConnection) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = open();
  // Each PostgreSQL connection has its own backend process, so an unchanged pid shows that the
  // same connection is still in use.
  std::string pid = first_cell(client, "SELECT pg_backend_pid()");
  // The first statement succeeds, yet the call as a whole must report the error of the second.
  auto failed = run(simple_query(client, "SELECT 1; SELECT * FROM pgsq_no_such_table"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, PgsqError::Kind::Server);
  EXPECT_NE(failed.error().message().find("Code: 42P01"), std::string::npos);
  EXPECT_EQ(first_cell(client, "SELECT pg_backend_pid()"), pid);
}

TEST(PgsqSimpleQueryPeer, TypesOutsideTheTableAreLookedUpOncePerConnection) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  // The types are created and dropped over a second connection, so the tested client meets them
  // only as OIDs in a result.
  auto admin = open("velmorine");
  query(admin, "DROP TYPE IF EXISTS pgsq_probe_mood CASCADE; CREATE TYPE pgsq_probe_mood AS ENUM ('ok', 'sad'); "
               "DROP DOMAIN IF EXISTS pgsq_probe_posint; CREATE DOMAIN pgsq_probe_posint AS int4 CHECK (VALUE > 0)");
  auto client = open();
  auto r = query(client, "SELECT 'ok'::pgsq_probe_mood, 'sad'::pgsq_probe_mood, '0/0'::pg_lsn, 5::pgsq_probe_posint");
  ASSERT_FALSE(r.empty());
  const auto& cols = std::get<RowSet>(r[0]).columns;
  EXPECT_EQ(datatype(cols[0]), "pgsq_probe_mood");
  EXPECT_EQ(datatype(cols[1]), "pgsq_probe_mood");
  EXPECT_EQ(datatype(cols[2]), "pg_lsn");
  // A domain's values arrive with the base type's OID.
  EXPECT_EQ(datatype(cols[3]), "int4");
  // The enum fills two columns but takes one entry, and pg_lsn takes the other. The domain adds
  // none because its column arrived as int4.
  EXPECT_EQ(client.type_name_cache().size(), 2u);
  // Served from the cache: a dropped type no longer matters to this connection.
  query(admin, "DROP TYPE pgsq_probe_mood CASCADE; DROP DOMAIN pgsq_probe_posint");
  query(client, "SELECT 'ok'::text");
  EXPECT_EQ(client.type_name_cache().size(), 2u);
}

TEST(PgsqSimpleQueryPeer, CopyIsRefusedAndTheConnectionReplaced) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = open();
  std::string pid = first_cell(client, "SELECT pg_backend_pid()");
  // After COPY FROM STDIN the server waits for data from the client, so this connection cannot
  // simply take the next query.
  auto copy = run(simple_query(client, "CREATE TEMP TABLE c (n int); COPY c FROM STDIN"));
  ASSERT_FALSE(copy);
  EXPECT_NE(copy.error().message().find("but received 'CopyInResponse"), std::string::npos) << copy.error().message();
  std::string after = first_cell(client, "SELECT pg_backend_pid()");
  // A failed query would also give a string different from the old pid, so the inequality counts
  // only together with this check.
  EXPECT_FALSE(after.empty());
  EXPECT_NE(after, pid);
}

TEST(PgsqSimpleQueryPeer, TerminatedBackendIsRecovered) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto admin = open("velmorine");
  // The settings are built by hand because open() offers no way to set the initial SQL.
  auto c = peer_config("scram_user");
  c.initial = "SET application_name TO 'pgsq-recovery-probe'";
  auto client = run(pgsq_connect(c));
  ASSERT_TRUE(client) << client.error().message();
  std::string pid = first_cell(*client, "SELECT pg_backend_pid()");
  query(admin, "SELECT pg_terminate_backend(" + pid + ")");
  // The first query after the kill must fail with an error that is not the Server kind. Only the
  // next call on the same client gets a new backend.
  auto broken = run(simple_query(*client, "SELECT 1"));
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().kind, PgsqError::Kind::Server) << broken.error().message();
  std::string fresh = first_cell(*client, "SELECT pg_backend_pid()");
  EXPECT_FALSE(fresh.empty());
  EXPECT_NE(fresh, pid);
  // The initial SQL ran again on the new connection.
  EXPECT_EQ(first_cell(*client, "SHOW application_name"), "pgsq-recovery-probe");
}

// Rows arrive across many reads, and a value larger than the read buffer
// arrives in pieces; every row and byte comes back, in order.
TEST(PgsqSimpleQueryPeer, LargeResultsAndValuesLongerThanTheReadBuffer) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = open();
  auto r = query(client,
                 "SELECT g, CASE WHEN g % 7000 = 0 THEN repeat(md5(g::text), 8000) ELSE md5(g::text) END "
                 "FROM generate_series(1, 30000) g; SELECT 1");
  ASSERT_EQ(r.size(), 4u);
  const auto& rows = std::get<RowSet>(r[0]).rows;
  ASSERT_EQ(rows.size(), 30000u);
  std::size_t long_values = 0;
  // Row g sits at index g - 1. An md5 text has 32 characters, so index 6999 (g = 7000) holds 32 *
  // 8000 = 256000 bytes. Rows 7000, 14000, 21000 and 28000 make the four long values. ASSERT stops
  // at the first mismatch instead of reporting thousands.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].text(0), std::to_string(i + 1));
    const std::size_t expected = (i + 1) % 7000 == 0 ? 32 * 8000 : 32;
    ASSERT_EQ(rows[i].text(1).size(), expected) << i;
    long_values += expected > 32;
  }
  EXPECT_EQ(long_values, 4u);
  // The small result behind the large one shows that reading stayed in step with the message
  // boundaries.
  EXPECT_EQ(std::get<RowSet>(r[2]).rows.at(0).text(0), "1");
}
