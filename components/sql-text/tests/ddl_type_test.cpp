/*
 * Pins the pair of flags that ddl_type gives for a list of statements. A table of PostgreSQL cases
 * covers which leading words count, how several statements combine, and what quoted words or text
 * that does not lex lead to. A second test runs similar statements under other dialects, since
 * quoting and comment marks decide which words come first.
 */
#include <gtest/gtest.h>

#include <sql_text/commands.hpp>

namespace st = velmorine::sql_text;
using st::Dialect;
using st::DdlType;

namespace {
DdlType classify(Dialect d, std::vector<std::string> sqls) { return st::ddl_type(d, sqls); }
}  // namespace

TEST(DdlType, Cases) {
  struct Case { std::vector<std::string> sqls; DdlType expected; };
  // The flags add up over the list: DROP INDEX beside CREATE TABLE gives {true, true} whichever
  // comes first. An empty list sets neither flag. A statement with an unterminated string adds
  // nothing, yet the DROP TYPE after it still counts.
  const Case cases[] = {
      {{"create table t (a int)"}, {true, true}},
      {{"CREATE INDEX i ON t (a)"}, {false, true}},
      {{"SELECT 1", "DROP FUNCTION f"}, {false, true}},
      {{"USE sales"}, {true, true}},
      {{"USE \"Sales\""}, {true, true}},
      {{"USE DATABASE x"}, {true, true}},
      {{"USE DEFAULT"}, {false, false}},
      {{"CREATE OR REPLACE VIEW v AS SELECT 1"}, {false, false}},
      {{"CREATE TEMPORARY TABLE t (a int)"}, {false, false}},
      {{"CREATE UNIQUE INDEX i ON t (a)"}, {false, false}},
      {{"DROP MATERIALIZED VIEW v"}, {false, false}},
      {{}, {false, false}},
      {{"/* c */ ALTER TABLE t ADD c INT"}, {true, true}},
      {{"-- c\nalter\tview v AS SELECT 2"}, {true, true}},
      {{"DROP INDEX i", "CREATE TABLE t (a int)"}, {true, true}},
      {{"CREATE TABLE t (a int)", "DROP INDEX i"}, {true, true}},
      {{"RENAME TABLE a TO b"}, {true, true}},
      {{"RENAME TYPE a"}, {false, true}},
      {{"CREATE SEARCH INDEX x"}, {false, true}},
      {{"ALTER SEARCH x"}, {false, false}},
      {{"ATTACH DATABASE 'x.db' AS x"}, {true, true}},
      {{"DETACH DATABASE x"}, {true, true}},
      {{"ATTACH TABLE x"}, {false, false}},
      {{"SET SCHEMA 'x'"}, {true, true}},
      {{"SET search_path = x"}, {false, false}},
      {{"\"CREATE\" TABLE t"}, {false, false}},
      {{"CREATE \"TABLE\" t"}, {false, false}},
      {{"CREATE"}, {false, false}},
      {{"CREATE 'x'"}, {false, false}},
      {{"CREATE TABLE 'unterminated"}, {false, false}},
      {{"CREATE TABLE 'unterminated", "DROP TYPE t"}, {false, true}},
      {{"drop Schema s CASCADE"}, {true, true}},
  };
  for (const auto& c : cases) {
    // Labels a failure with the whole list, as one case can hold several statements.
    std::string joined;
    for (const auto& s : c.sqls) joined += s + " | ";
    EXPECT_EQ(classify(Dialect::PostgreSQL, c.sqls), c.expected) << joined;
  }
}

TEST(DdlType, FollowsTheDialectsQuoting) {
  // Backticks here and brackets below quote the name after USE, which still sets both flags.
  EXPECT_EQ(classify(Dialect::MySQL, {"USE `db`"}), (DdlType{true, true}));
  EXPECT_EQ(classify(Dialect::SqlServer, {"USE [db]"}), (DdlType{true, true}));
  EXPECT_EQ(classify(Dialect::MySQL, {"# c\nDROP TABLE t"}), (DdlType{true, true}));
  // in PostgreSQL "#" is an operator, so the first two words are not a pair
  EXPECT_EQ(classify(Dialect::PostgreSQL, {"# c\nDROP TABLE t"}), (DdlType{false, false}));
}
