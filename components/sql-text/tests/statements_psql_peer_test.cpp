// Statement boundaries against psql itself: each script runs through psql on
// the PostgreSQL peer in a database of its own, psql's log (-L) records every
// query exactly as psql sent it, and statements_position must cut the same
// statements out of the script. Last, a real database's pg_dump output (with
// COPY data and psql's meta-commands) is restored the same way.
#include <gtest/gtest.h>

#include <sql_text/commands.hpp>
#include <test_support/peers.hpp>

#include "support/oracle.hpp"

namespace st = velmorine::sql_text;
namespace ts = velmorine::test_support;
using namespace st::testing;

namespace {

struct Script {
  std::string_view name;
  std::string_view sql;
};

// Each script must make psql send more than three queries, as the test below demands. The first
// one ends without a semicolon, so the end of the text has to count as a boundary too.
const Script kScripts[] = {
    {"sql-standard bodies", R"sql(CREATE TABLE items (id int PRIMARY KEY, name text, qty int DEFAULT 0);
/* a leading block comment */ CREATE FUNCTION add_one(i int) RETURNS int LANGUAGE sql
BEGIN ATOMIC
  SELECT i + 1;
END;
CREATE OR REPLACE FUNCTION grade(n int) RETURNS text LANGUAGE sql
BEGIN ATOMIC
  SELECT CASE WHEN n > 10 THEN 'many END' WHEN n > 0 THEN 'some' ELSE 'none' END;
END;
create procedure restock(n int) language sql
begin atomic
  insert into items (id, name) values (n, 'item ' || n);
  update items set qty = qty + n where id = n;
  select case n when 1 then 'one' end;
end;
CREATE OR REPLACE PROCEDURE twice(n int) LANGUAGE sql BEGIN ATOMIC CALL restock(n); CALL restock(n + 100); END;
CALL restock(3);
SELECT add_one(1), grade(3), (SELECT qty FROM items WHERE id = 3);
CREATE FUNCTION plpg(a int) RETURNS int AS $$
BEGIN
  RETURN a; -- a semicolon inside a dollar quote
END;
$$ LANGUAGE plpgsql;
CREATE FUNCTION quoted() RETURNS text AS 'select ''a;b''' LANGUAGE sql;
DO $do$ BEGIN PERFORM 1; END $do$;
BEGIN;
SELECT 1;
END;
SELECT 'last')sql"},
    {"rules and parentheses", R"sql(CREATE TABLE log (msg text);
CREATE TABLE t (a int);
CREATE RULE t_ins AS ON INSERT TO t DO ALSO (INSERT INTO log VALUES ('one'); INSERT INTO log VALUES ('two'));
CREATE VIEW v AS SELECT a FROM t;
CREATE RULE v_ins AS ON INSERT TO v DO INSTEAD (
  INSERT INTO t VALUES (new.a);
  INSERT INTO log VALUES ('via v')
);
INSERT INTO v VALUES (1);
SELECT (1), ((2)), array[1, 2][1];
SELECT count(*) FROM log;
)sql"},
    {"quoting", R"sql(SELECT 'semi;colon', E'it\'s;', $$dollar;$$, $tag$ $$ ; $tag$, "a;b" FROM (SELECT 1 AS "a;b") x;
/* outer /* nested ; */ still a comment ; */ SELECT 2;
SELECT 3; -- a comment; after the statement
SELECT U&'\0041;', 'C:\';
;;
SELECT 4 ; ;
)sql"},
    {"psql meta-commands and COPY", R"sql(\set ON_ERROR_STOP off
\echo it's a ; test
CREATE TABLE c (id int, note text);
COPY c (id, note) FROM stdin;
1	it's
2	semi;colon
3	\N
4	back\\.slash
5	'
\.
SELECT count(*) AS n FROM c \gset
SELECT 5
  \g
\copy c from stdin
6	"quoted
\.
\pset format unaligned
SELECT count(*) FROM c;
\echo done \\ SELECT 6;
)sql"},
};

// The host and port variables must be set before one of these is created, since the member
// initialisers dereference them.
struct Psql {
  ts::TempDir dir;
  // Holds just the host, port and user switches, which psql and pg_dump both accept.
  std::string server = " -h " + *ts::env("VELMORINE_PG_HOST") + " -p " + *ts::env("VELMORINE_PG_PORT") + " -U velmorine ";
  // Built from server, which must therefore stay declared above it. -X skips the user's psqlrc, so
  // local settings cannot change what is sent, and -q silences psql's informational output;
  // pg_dump is run without these.
  std::string connect = " -X -q" + server;

  // Connects to the administrative database, because PostgreSQL refuses to drop the database a
  // session is connected to. The sql stands in single quotes on a shell line, so it must not
  // contain one itself.
  CommandOutput admin(const std::string& sql) const {
    return run_command("psql" + connect + "-d " + ts::env("VELMORINE_PG_DATABASE").value_or("velmorine") +
                       " -v ON_ERROR_STOP=1 -c '" + sql + "'");
  }

  // Runs the script in a fresh database and answers the queries psql sent.
  std::vector<std::string> sent(const std::string& database, std::string_view sql) const {
    // The name also goes unquoted into DROP and CREATE DATABASE, which fold it to lower case,
    // while -d takes it as written. It therefore has to be a plain lower-case identifier.
    const std::string file = (dir.path() / (database + ".sql")).string();
    const std::string log = (dir.path() / (database + ".log")).string();
    write_file(file, sql);
    // Dropping first clears what an interrupted run may have left. The two commands go in separate
    // calls because neither may run inside a transaction, and statements sharing one -c string
    // would share one.
    EXPECT_TRUE(admin("DROP DATABASE IF EXISTS " + database).ok);
    EXPECT_TRUE(admin("CREATE DATABASE " + database).ok);
    // Query results go to /dev/null and the exit status is not looked at: the log alone supplies
    // the answer.
    run_command("psql" + connect + "-d " + database + " -f '" + file + "' -L '" + log + "' -o /dev/null");
    std::vector<std::string> queries;
    // The logged queries pass through statements_of, as the splitter's do, so both lists reach the
    // comparison in the same form.
    for (auto& query : statements_of(psql_logged_queries(read_file(log)))) {
      // \copy is carried out by a COPY that psql writes itself: no statement of the script
      if (query.starts_with("COPY ") && sql.find(query) == std::string_view::npos) continue;
      queries.push_back(std::move(query));
    }
    return queries;
  }
};

}  // namespace

TEST(StatementsPsql, ScriptsAreCutWherePsqlCutsThem) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  Psql psql;
  int n = 0;
  for (const auto& script : kScripts) {
    // The counter gives each script a database of its own, so tables such as t cannot clash
    // between scripts.
    const auto expected = psql.sent("sqltext_psql_" + std::to_string(++n), script.sql);
    // Reports a run in which psql sent hardly anything, apart from the comparison that follows.
    EXPECT_GT(expected.size(), 3u) << script.name;
    EXPECT_EQ(first_difference(expected, splitter_statements(st::Dialect::PostgreSQL, script.sql)), "")
        << script.name;
    psql.admin("DROP DATABASE IF EXISTS sqltext_psql_" + std::to_string(n));
  }
}

TEST(StatementsPsql, PgDumpOfARealDatabaseIsCutWherePsqlCutsIt) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  Psql psql;
  // The rows carry what COPY has to escape: a tab, a newline, backslashes and the text \. itself,
  // which is written as \\. in the data so that it is not read as the end marker. Three customers
  // get ids 1 to 3, and 1 + g % 3 stays within them, so the foreign key holds for all 20 orders.
  const std::string schema = R"sql(CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy');
CREATE DOMAIN positive AS int CHECK (VALUE > 0);
CREATE TABLE customers (id serial PRIMARY KEY, name text NOT NULL, mood mood, notes text, tags text[], doc jsonb);
CREATE TABLE orders (id bigserial PRIMARY KEY, customer int REFERENCES customers, qty positive, total numeric(10, 2));
CREATE INDEX orders_customer ON orders (customer);
INSERT INTO customers (name, mood, notes, tags, doc) VALUES
  ('Ann', 'happy', E'tab\there; semi', '{a,b}', '{"k": "v;w"}'),
  ('O''Brien', NULL, E'line one\nline two \\ backslash', '{}', NULL),
  ('\.', 'sad', E'\\.', NULL, '[1, 2]');
INSERT INTO orders (customer, qty, total) SELECT 1 + g % 3, g, g * 1.5 FROM generate_series(1, 20) g;
CREATE FUNCTION order_count(c int) RETURNS bigint LANGUAGE sql STABLE
BEGIN ATOMIC
  SELECT count(*) FROM orders WHERE customer = c;
END;
CREATE PROCEDURE bump(c int) LANGUAGE sql
BEGIN ATOMIC
  UPDATE orders SET qty = qty + 1 WHERE customer = c;
  UPDATE orders SET total = CASE WHEN total > 10 THEN total ELSE total + 1 END WHERE customer = c;
END;
CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.notes := coalesce(NEW.notes, '') || ';';
  RETURN NEW;
END;
$$;
CREATE TRIGGER customers_touch BEFORE UPDATE ON customers FOR EACH ROW EXECUTE FUNCTION touch();
CREATE TABLE audit (what text);
CREATE RULE orders_audit AS ON DELETE TO orders DO ALSO (INSERT INTO audit VALUES ('delete'); INSERT INTO audit VALUES (old.id::text));
CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 10;
CREATE MATERIALIZED VIEW per_customer AS SELECT customer, sum(total) AS total FROM orders GROUP BY customer;
COMMENT ON TABLE orders IS 'orders; with a semicolon';
)sql";
  const std::string source = "sqltext_dump_source";
  // Called only to load the schema; the list of queries it returns is not needed.
  psql.sent(source, schema);
  const auto dump = run_command("pg_dump" + psql.server + "-d " + source);
  ASSERT_TRUE(dump.ok) << dump.out;
  // Without a COPY block the dump would not exercise the skipping of data lines, so the test stops
  // here.
  ASSERT_NE(dump.out.find("FROM stdin;"), std::string::npos);
  // The dump text is used twice: psql restores it into a second database and logs its queries,
  // then the splitter cuts the same text.
  const auto expected = psql.sent("sqltext_dump_restore", dump.out);
  EXPECT_GT(expected.size(), 30u);
  EXPECT_EQ(first_difference(expected, splitter_statements(st::Dialect::PostgreSQL, dump.out)), "");
  // the restore worked, so psql read every COPY block as data
  const auto restored = run_command("psql" + psql.connect + "-d sqltext_dump_restore -A -t -c 'SELECT count(*) FROM orders'");
  // -A and -t leave the bare value without header or padding. The 20 rows are one for each g of
  // generate_series(1, 20).
  EXPECT_EQ(restored.out, "20\n");
  // A failed ASSERT above returns before these drops; the DROP DATABASE IF EXISTS in sent then
  // clears the leftovers on the next run.
  psql.admin("DROP DATABASE IF EXISTS " + source);
  psql.admin("DROP DATABASE IF EXISTS sqltext_dump_restore");
}
