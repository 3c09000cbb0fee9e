// One keyword list for all dialects: a word is a keyword when any of the
// supported dialects treats it as one. The list is only used to tell
// keywords from plain names (the USE rule of DDL classification needs it);
// which words each statement shape accepts is decided by the recogniser.
#include "keywords.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <runtime/ascii_case.hpp>
#include <sql_text/token.hpp>

namespace velmorine::sql_text::detail {
namespace {

// Tells SQL keywords from other words. keyword_of() takes a token and passes the text of a Word to
// lookup_keyword(), which upper-cases it in a stack buffer and binary-searches a Table. That Table
// is built from this list on the first lookup and only read afterwards, so later calls share it
// without changing it. A hit is a view of one of these literals and stays valid for the whole run
// of the program; an empty view means the word is no keyword.
constexpr std::string_view kKeywords[] = {
    "ABORT", "ABS", "ABSOLUTE", "ACCESS", "ACTION", "ADD", "ADMIN", "AFTER", "AGAINST",
    "AGGREGATE", "ALGORITHM", "ALIAS", "ALL", "ALLOCATE", "ALTER", "ALWAYS", "ANALYSE", "ANALYZE",
    "AND", "ANTI", "ANY", "APPLY", "ARRAY", "AS", "ASC", "ASOF", "ASSERT", "ASYMMETRIC", "AT",
    "ATOMIC", "ATTACH", "AUTHORIZATION", "AUTOINCREMENT", "AUTO_INCREMENT", "AVG", "BACKUP",
    "BEFORE", "BEGIN", "BERNOULLI", "BETWEEN", "BIGINT", "BINARY", "BIT", "BLOB", "BOOL", "BOOLEAN",
    "BOTH", "BREAK", "BROWSE", "BUCKET", "BUCKETS", "BULK", "BY", "BYTEA", "CACHE", "CALL",
    "CALLED", "CARDINALITY", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CEIL", "CEILING",
    "CHAIN", "CHANGE", "CHAR", "CHARACTER", "CHARSET", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTER",
    "CLUSTERED", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COLUMNS", "COMMENT", "COMMIT",
    "COMMITTED", "COMPRESSION", "COMPUTE", "CONCURRENTLY", "CONDITION", "CONFLICT", "CONNECT",
    "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTAINS", "CONTINUE", "CONVERT", "COPY", "COUNT",
    "CREATE", "CROSS", "CSV", "CUBE", "CURRENT", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "CYCLE", "DATA", "DATABASE",
    "DATABASES", "DATE", "DATETIME", "DAY", "DBCC", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE",
    "DEFAULT", "DEFERRABLE", "DEFERRED", "DEFINER", "DELAYED", "DELETE", "DELIMITER", "DENY",
    "DESC", "DESCRIBE", "DETACH", "DETAIL", "DETERMINISTIC", "DICTIONARY", "DISABLE", "DISCARD",
    "DISK", "DISTINCT", "DISTINCTROW", "DISTRIBUTED", "DIV", "DO", "DOMAIN", "DOUBLE", "DROP",
    "DUMPFILE", "DUPLICATE", "DYNAMIC", "EACH", "ELSE", "ELSEIF", "ENABLE", "ENCODING",
    "ENCRYPTION", "END", "ENGINE", "ENUM", "ERRLVL", "ESCAPE", "ESCAPED", "ESTIMATE", "EVENT",
    "EVENTS", "EXCEPT", "EXCHANGE", "EXCLUDE", "EXCLUSIVE", "EXEC", "EXECUTE", "EXISTS", "EXIT",
    "EXPLAIN", "EXPORT", "EXTENDED", "EXTENSION", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIELDS",
    "FILE", "FILTER", "FINAL", "FIRST", "FLOAT", "FLOOR", "FLUSH", "FOLLOWING", "FOR", "FORCE",
    "FOREIGN", "FORMAT", "FORMATTED", "FREEZE", "FROM", "FULL", "FULLTEXT", "FUNCTION", "FUNCTIONS",
    "GENERATED", "GLOBAL", "GO", "GOTO", "GRANT", "GRANTS", "GROUP", "GROUPING", "GROUPS", "HANDLER",
    "HASH", "HAVING", "HIGH_PRIORITY", "HOLD", "HOLDLOCK", "HOUR", "IDENTITY", "IF", "IGNORE",
    "ILIKE", "IMMEDIATE", "IMMUTABLE", "IN", "INCLUDE", "INCREMENT", "INDEX", "INDEXES", "INFILE",
    "INHERIT", "INITIALLY", "INNER", "INOUT", "INPUT", "INSERT", "INSTALL", "INT", "INTEGER",
    "INTERSECT", "INTERVAL", "INTO", "INVOKER", "IS", "ISNULL", "ISOLATION", "ITERATE", "JOIN",
    "JSON", "KEY", "KEYS", "KILL", "LANGUAGE", "LARGE", "LAST", "LATERAL", "LEADING", "LEAVE",
    "LEFT", "LEVEL", "LIKE", "LIMIT", "LINES", "LIST", "LISTEN", "LOAD", "LOCAL", "LOCALTIME",
    "LOCALTIMESTAMP", "LOCATION", "LOCK", "LOCKED", "LOGIN", "LONG", "LOOP", "LOW_PRIORITY", "MACRO",
    "MAP", "MATCH", "MATCHED", "MATERIALIZED", "MAX", "MAXVALUE", "MEDIUMINT", "MERGE", "METADATA",
    "MIN", "MINUS", "MINUTE", "MINVALUE", "MOD", "MODE", "MODIFIES", "MODIFY", "MONTH", "MOVE",
    "MSCK", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEW", "NEXT", "NO", "NOCHECK", "NOLOCK",
    "NONCLUSTERED", "NONE", "NOT", "NOTHING", "NOTIFY", "NOTNULL", "NOWAIT", "NULL", "NULLIF",
    "NULLS", "NUMERIC", "NVARCHAR", "OBJECTS", "OF", "OFF", "OFFSET", "OFFSETS", "OLD", "ON", "ONLY",
    "OPEN", "OPENQUERY", "OPENROWSET", "OPTIMIZE", "OPTION", "OPTIONALLY", "OPTIONS", "OR", "ORDER",
    "ORDINALITY", "OUT", "OUTER", "OUTFILE", "OUTPUT", "OVER", "OVERLAPS", "OVERWRITE", "OWNED",
    "OWNER", "PARTITION", "PARTITIONED", "PARTITIONS", "PASSWORD", "PERCENT", "PIVOT", "PLACING",
    "PLAN", "POLICY", "POSITION", "PRAGMA", "PRECEDING", "PRECISION", "PREPARE", "PREWHERE",
    "PRIMARY", "PRINT", "PRIOR", "PRIVILEGES", "PROCEDURE", "PROCESSLIST", "PROJECTION", "PUBLIC",
    "PURGE", "QUALIFY", "QUARTER", "QUERY", "QUOTE", "RAISERROR", "RANGE", "READ", "READS", "REAL",
    "RECONFIGURE", "RECURSIVE", "REFERENCES", "REFRESH", "REGEXP", "REINDEX", "RELATIVE", "RELEASE",
    "RENAME", "REPEAT", "REPEATABLE", "REPLACE", "REPLICA", "RESET", "RESTART", "RESTORE",
    "RESTRICT", "RETURN", "RETURNING", "RETURNS", "REVOKE", "RIGHT", "RLIKE", "ROLE", "ROLLBACK",
    "ROLLUP", "ROUTINE", "ROW", "ROWCOUNT", "ROWS", "RULE", "SAMPLE", "SAVE", "SAVEPOINT", "SCHEMA",
    "SCHEMAS", "SCROLL", "SEARCH", "SECOND", "SECURITY", "SELECT", "SEMI", "SEQUENCE", "SEQUENCES",
    "SERIALIZABLE", "SESSION", "SESSION_USER", "SET", "SETS", "SETTINGS", "SHARE", "SHOW",
    "SHUTDOWN", "SIMILAR", "SMALLINT", "SNAPSHOT", "SOME", "SQL", "STABLE", "STAGE", "START",
    "STATISTICS", "STATUS", "STORAGE", "STORED", "STRAIGHT_JOIN", "STRICT", "STRUCT", "SUBSTRING",
    "SUM", "SYMMETRIC", "SYNC", "SYSTEM", "SYSTEM_USER", "TABLE", "TABLES", "TABLESAMPLE",
    "TABLESPACE", "TEMP", "TEMPORARY", "TERMINATED", "TEXT", "THEN", "TIES", "TIME", "TIMESTAMP",
    "TINYINT", "TO", "TOP", "TOTALS", "TRAILING", "TRAN", "TRANSACTION", "TRIGGER", "TRIM", "TRUE",
    "TRUNCATE", "TRY", "TYPE", "UNBOUNDED", "UNCACHE", "UNCOMMITTED", "UNDROP", "UNION", "UNIQUE",
    "UNKNOWN", "UNLISTEN", "UNLOCK", "UNLOGGED", "UNNEST", "UNPIVOT", "UNSIGNED", "UNTIL", "UPDATE",
    "UPSERT", "USAGE", "USE", "USER", "USING", "VACUUM", "VALUE", "VALUES", "VARCHAR", "VARIABLES",
    "VARYING", "VERBOSE", "VIEW", "VIEWS", "VIRTUAL", "VOLATILE", "WAITFOR", "WAREHOUSE", "WATCH",
    "WHEN", "WHERE", "WHILE", "WINDOW", "WITH", "WITHIN", "WITHOUT", "WORK", "WRITE", "XOR", "YEAR",
    "ZONE",
};

// Holds views of the literals above, so sorting moves views and copies no text. Lookups rely on
// two things the constructor sets up: sorted is in ascending order, and longest is the length of
// the longest entry. table() hands out a const reference, which keeps both true.
struct Table {
  std::vector<std::string_view> sorted;
  // Currently 17, from CURRENT_TIMESTAMP. lookup_keyword() uses it to turn away longer words
  // before it writes to its buffer.
  std::size_t longest = 0;
  Table() : sorted(std::begin(kKeywords), std::end(kKeywords)) {
    // Needed for the binary search in lookup_keyword(). Because it happens here, a new word may
    // stand anywhere in the list, and a repeated one does no harm. The order is by byte value,
    // which puts "_" after the capital letters: AUTOINCREMENT comes before AUTO_INCREMENT.
    std::sort(sorted.begin(), sorted.end());
    for (auto k : sorted) longest = std::max(longest, k.size());
  }
};

// The local static is built on the first call, and the language makes other threads wait until
// that is done. It also lets a lookup run during another file's static initialisation, since
// nothing depends on the order in which files are initialised.
const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

// Matches without regard to ASCII case by upper-casing the input alone. Entries in kKeywords must
// therefore be written in upper case: one with a lower-case letter would never be found.
std::string_view lookup_keyword(std::string_view word) {
  const Table& t = table();
  // This check also keeps the loop below inside buf: at most longest bytes are written, 17 of the
  // 64. An entry of more than 64 bytes would need a larger buf. A word of 18 bytes or more returns
  // here without a search.
  if (word.empty() || word.size() > t.longest) return {};
  char buf[64];
  // Each byte yields exactly one byte, so the result is as long as the word and needs no
  // terminator; the view below covers only the bytes written.
  for (std::size_t i = 0; i < word.size(); ++i) buf[i] = runtime::ascii_upper(word[i]);
  const std::string_view upper(buf, word.size());
  // Finds the first entry that is not less than the word, which need not be equal to it: "selec"
  // lands on SELECT, and "zulu" runs past ZONE to the end. Hence both tests on the next line.
  auto it = std::lower_bound(t.sorted.begin(), t.sorted.end(), upper);
  // Returns the table's entry and not upper, which is equal but points into buf and would dangle
  // once the function returns.
  if (it != t.sorted.end() && *it == upper) return *it;
  return {};
}

}  // namespace velmorine::sql_text::detail

namespace velmorine::sql_text {

// A quoted name or a string has another token kind, so "select" in identifier quotes is no keyword
// here. Neighbouring tokens are not looked at: in t.date the word after the dot still yields DATE,
// and a caller that wants it taken as a name has to check for the dot itself.
std::string_view keyword_of(const Token& token) {
  if (token.kind != TokenKind::Word) return {};
  return detail::lookup_keyword(token.text);
}

}  // namespace velmorine::sql_text
