// The `db` argument of the statement helpers and the kind name lookup.
#include <gtest/gtest.h>

#include <connection_config/read.hpp>

#include "support/json_values.hpp"

namespace cc = velmorine::connection_config;

namespace {

// The SQL kinds' display names, as the unknown-variant error lists them (in
// the order pinned in kind_table_test.cpp).
const std::string all_24_names = [] {
  // The prefix opens the part of the message that follows "expected ", so a full error reads
  // "unknown variant `x`, expected one of `SQLite`, ...".
  std::string out = "one of ";
  // Indexing by position works only while the SQL kinds fill the first sql_engine_kind_count
  // places of cc::kinds; a kind of another family placed among them would put its name into the
  // expected text.
  for (std::size_t i = 0; i < cc::sql_engine_kind_count; ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(cc::kinds[i].name) + "`";
  }
  return out;
}();

// Folds both outcomes into one string so that a single table can hold them: the error message on
// failure, otherwise "kind " and the enumerator's number. `"PostgreSQL"` gives "kind 2", so the
// cases also pin the numbering of SqlEngineKind.
std::string db_kind(const char* argument) {
  auto got = cc::db_kind_from_value(conncfg_test::parse_value(argument));
  if (!got) return got.error().message();
  return "kind " + std::to_string(static_cast<int>(*got));
}

}  // namespace

// A kind may come as a bare string or as a map with one key whose value is null. Aliases such as
// LibSQL are refused here, and names must match exactly, including case and trailing spaces.
// `{"Postgres":{}}` fails on its name, while `{"SQLite":{}}` has a good name and fails on its
// value.
TEST(EngineKind, DbArgument) {
  struct Case { const char* argument; std::string expect; };
  const Case cases[] = {
      {R"("PostgreSQL")", "kind 2"},
      {R"({"PostgreSQL":null})", "kind 2"},
      {R"("Korvanta")", "kind 20"},
      {R"("Workers Analytics Engine")", "kind 22"},
      {R"("Manticore Search")", "kind 8"},
      {R"("postgresql")", std::string("unknown variant `postgresql`, expected ") + all_24_names},
      {R"("PostgreSQL ")", std::string("unknown variant `PostgreSQL `, expected ") + all_24_names},
      {R"("LibSQL")", std::string("unknown variant `LibSQL`, expected ") + all_24_names},
      {R"("FastSQLite")", std::string("unknown variant `FastSQLite`, expected ") + all_24_names},
      {R"("Redis")", std::string("unknown variant `Redis`, expected ") + all_24_names},
      {R"({"Postgres":{}})", std::string("unknown variant `Postgres`, expected ") + all_24_names},
      {R"({"SQLite":{}})", "invalid type: map, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"SQLite":null,"MySQL":null})", "invalid value: map, expected map with a single key"},
      {"0", "invalid type: integer `0`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
  };
  // The argument is streamed into the failure text, since the loop gives every row the same source
  // line.
  for (const auto& c : cases) EXPECT_EQ(db_kind(c.argument), c.expect) << c.argument;
}

// Unlike the `db` argument, this lookup takes aliases and kinds outside SQL: LibSQL gives Turso,
// and S3 is accepted.
TEST(EngineKind, KindNameWithError) {
  EXPECT_EQ(cc::connection_kind_from_name("LibSQL").value(), cc::ConnectionKind::Turso);
  EXPECT_EQ(cc::connection_kind_from_name("S3").value(), cc::ConnectionKind::S3);
  auto unknown = cc::connection_kind_from_name("sqlite");
  ASSERT_FALSE(unknown);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test that
  // leaves the rest of the name list open.
  EXPECT_EQ(unknown.error().message().rfind("unknown variant `sqlite`, expected one of `SQLite`, `SQLCipher`", 0), 0u);
}

// The name and its value arrive separately here. A null pointer means that no value came with the
// name, as in the string form; a pointer to a JSON null is accepted as well, and a value such as 1
// is refused.
TEST(EngineKind, NameAndValueParts) {
  EXPECT_EQ(cc::db_kind_from_variant("DuckDB", nullptr).value(), cc::SqlEngineKind::DuckDB);
  velmorine::json::Value null_value;
  EXPECT_EQ(cc::db_kind_from_variant("R2 SQL", &null_value).value(), cc::SqlEngineKind::R2Sql);
  velmorine::json::Value one(1);
  auto valued = cc::db_kind_from_variant("SQLite", &one);
  ASSERT_FALSE(valued);
  EXPECT_EQ(valued.error().message(), "invalid type: integer `1`, expected unit");
  // The name is matched before the value is looked at.
  auto unknown = cc::db_kind_from_variant("S3", &one);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), std::string("unknown variant `S3`, expected ") + all_24_names);
}
