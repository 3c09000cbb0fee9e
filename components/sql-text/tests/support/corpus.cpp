/*
 * Supplies one script of several statements for each dialect listed, as plain text that nothing
 * here parses or runs. Ordinary queries are mixed with the forms on which dialects disagree:
 * quoted names, string escapes, dollar and triple quotes, nested comments and # comments. Some
 * semicolons sit inside strings, quotes or comments, as in 'semi;colon' or $q$ ; $q$, so a reader
 * that cuts at each semicolon gets the wrong statements.
 */
#include "support/corpus.hpp"

namespace velmorine::sql_text::testing {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<Script>& corpus() {
  // The views point into string literals, so an added script has to be a literal too, or text that
  // lives as long. Raw literals pass backslashes and quotes through unchanged: 'it\'s' in the
  // MySQL script reaches the reader with its backslash.
  static const std::vector<Script> scripts = {
      {Dialect::SQLite, R"sql(-- schema
CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "e-mail" TEXT);
CREATE INDEX users_name ON users (name);
INSERT INTO users (name, "e-mail") VALUES ('Ann', 'ann@example.com'), ('O''Brien', NULL);
/* a report */
SELECT u.name, count(*) AS n, sum(CASE WHEN u.id > 1 THEN 1 ELSE 0 END) AS later
FROM users u LEFT JOIN users v ON v.id = u.id
WHERE u.name LIKE 'A%' OR u.name IN (SELECT name FROM users WHERE id BETWEEN 1 AND 10)
GROUP BY u.name HAVING count(*) >= 1 ORDER BY n DESC LIMIT 5 OFFSET 0;
UPDATE users SET name = upper(name) WHERE id = -1;
DELETE FROM users WHERE [name] = 'nobody';
WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3) SELECT x FROM c;
SELECT 'semi;colon', `back`.id FROM users AS `back`;
)sql"},
      {Dialect::PostgreSQL, R"sql(CREATE FUNCTION add_one(i int) RETURNS int AS $$
  SELECT i + 1; -- inside
$$ LANGUAGE sql;
SELECT add_one(1), E'it\'s', 'C:\', '{1,2}'::int[] AS arr, (ARRAY[1,2,3])[2];
/* outer /* nested */ still comment */
SELECT jsonb_build_object('a', 1) @> '{"a":1}'::jsonb, now() - interval '1 day';
WITH d AS (DELETE FROM t WHERE false RETURNING *) SELECT count(*) FROM d;
SELECT x FROM generate_series(1, 3) AS g(x) WHERE x <> ALL (ARRAY[2]) ORDER BY x NULLS LAST;
)sql"},
      {Dialect::MySQL, R"sql(/*!40101 SET NAMES utf8mb4 */;
# hash comment
SELECT `order`.id, "double", 'it\'s' FROM `order` WHERE id -- comment
  > 1 AND note <> '' LIMIT 5, 10;
SELECT /*+ MAX_EXECUTION_TIME(1000) */ a FROM t INTO @v;
INSERT INTO t (a) VALUES (1) ON DUPLICATE KEY UPDATE a = VALUES(a);
)sql"},
      {Dialect::SqlServer, R"sql(SELECT TOP 10 [order id], N'text' FROM dbo.[orders] WITH (NOLOCK) WHERE @p = 1;
SELECT * FROM #tmp ORDER BY 1 OFFSET 5 ROWS FETCH NEXT 5 ROWS ONLY;
/* a /* nested */ comment */ EXEC sp_who;
)sql"},
      {Dialect::ClickHouse, R"sql(SELECT count() AS c, uniqExact(user_id) FROM events FINAL
WHERE event_date >= today() - 7 GROUP BY event_date WITH TOTALS ORDER BY c DESC SETTINGS max_threads = 4;
SELECT 'a\'b', `col` FROM t # comment
;
)sql"},
      {Dialect::BigQuery, R"sql(SELECT * FROM `my-project.dataset.table` WHERE name = @name AND r = r'\d+' AND t = """triple
quoted""";
# comment
SELECT ARRAY<INT64>[1, 2][OFFSET(0)];
)sql"},
      {Dialect::Ansi, R"sql(SELECT a, b FROM hive.db.t WHERE c = 'x' UNION SELECT a, b FROM u;
EXPLAIN (TYPE DISTRIBUTED) SELECT 1;
)sql"},
      {Dialect::Databricks, R"sql(SELECT * FROM main.db.t CLUSTER BY a;
SELECT "string", `ident`, r'raw\n' FROM t /* a /* b */ c */;
)sql"},
      {Dialect::DuckDB, R"sql(SELECT * FROM read_csv('x.csv') WHERE a = $q$ ; $q$;
SELECT [1, 2, 3] AS list, {'a': 1} AS s;
DESCRIBE SELECT 1;
)sql"},
  };
  return scripts;
}

}  // namespace velmorine::sql_text::testing
