/*
 * Checks how command-line arguments turn into connections and windows, and how a second process
 * hands its arguments to the first. The CommandLine tests that need an application build an
 * AppFixture, seed its services with stored connections, run open_files_from_args and then read
 * back windows, events, log and stored connections. The first argument stands for the program and
 * is not taken as a file. The SingleInstance tests work without the fixture, on a temporary
 * directory or on encoded bytes alone.
 */
#include <app/command_line.hpp>
#include <app/single_instance.hpp>

#include "support/app_fixture.hpp"

#include <connection_config/kinds.hpp>
#include <json/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace velmorine::app {
namespace {

using testing::AppFixture;

// Gives the expected configuration as exact text. The tests compare it as a string, so key order
// and the lack of spaces count. The path goes through the JSON writer so that special characters
// are escaped as in real records.
std::string sqlite(const std::string& path, const char* kind = "SQLite") {
  std::string out = std::string("{\"type\":\"") + kind + "\",\"options\":{\"path\":";
  json::append_string(out, path);
  return out + ",\"readonly\":false,\"initial\":null}}";
}

TEST(CommandLine, FiltersAndJoins) {
  EXPECT_TRUE(file_paths_from_args(std::string("/work"), {"velmorine", "-x", "--flag"}).empty());
  // Joining does not tidy the path: ../x.db under /work stays /work/../x.db. Absolute paths pass
  // unchanged.
  EXPECT_EQ(file_paths_from_args(std::string("/work"), {"velmorine", "data/x.db", "../x.db", "/abs/y.db"}),
            (std::vector<std::string>{"/work/data/x.db", "/work/../x.db", "/abs/y.db"}));
}

TEST(CommandLine, KindAndName) {
  EXPECT_EQ(file_connection_config("/d/x.ddb"), sqlite("/d/x.ddb", "DuckDB"));
  EXPECT_EQ(file_connection_config("/d/x.duckdb"), sqlite("/d/x.duckdb", "DuckDB"));
  // The extension match is case-sensitive, so .DUCKDB falls back to the SQLite kind.
  EXPECT_EQ(file_connection_config("/d/x.DUCKDB"), sqlite("/d/x.DUCKDB"));
  EXPECT_EQ(file_connection_config("/d/x.sqlite"), sqlite("/d/x.sqlite"));
  EXPECT_EQ(file_connection_name("/d/x.sqlite"), "x.sqlite");
  // A path ending in .. has no usable file name, so the whole path serves as the name.
  EXPECT_EQ(file_connection_name("/d/.."), "/d/..");
}

TEST(CommandLine, NoFilesMeansNoStoreAccess) {
  AppFixture f;
  EXPECT_FALSE(open_files_from_args(f.app, std::string("/w"), std::vector<std::string>{"velmorine", "-v"}));
  // Not even a listing of stored connections may happen when the arguments name no file.
  EXPECT_TRUE(f.services->calls().empty());
}

// Traces three arguments against four stored connections. a.db skips pg, whose path is equal but
// whose kind is PGlite, and takes first, the earlier of two equal matches. t.db matches the path
// nested in the Turso record. A.db matches nothing and is inserted, which makes five.
TEST(CommandLine, ReusesOnlyExactFileConnections) {
  AppFixture f;
  f.services->add({"pg", "p", R"({"type":"PGlite","options":{"path":"/w/a.db","readonly":false,"initial":null}})"});
  f.services->add({"first", "a.db", sqlite("/w/a.db")});
  f.services->add({"second", "a.db", sqlite("/w/a.db")});
  f.services->add({"t", "t", R"({"type":"Turso","options":{"database":{"type":"libsql","options":{"path":"/w/t.db"}}}})"});
  ASSERT_TRUE(open_files_from_args(f.app, std::string("/w"),
                                   std::vector<std::string>{"velmorine", "a.db", "t.db", "A.db"}));
  EXPECT_TRUE(f.shell.has_window("first"));
  EXPECT_FALSE(f.shell.has_window("second"));
  EXPECT_TRUE(f.shell.has_window("t"));
  auto all = f.services->connections();
  ASSERT_EQ(all.size(), 5u);  // A.db differs in case: a new connection
  EXPECT_EQ(all.back().name, "A.db");
  EXPECT_TRUE(f.shell.has_window(all.back().cid));
  // The single insertion yields a single refresh event; the two reused connections add none.
  ASSERT_EQ(f.shell.events().size(), 1u);
  EXPECT_EQ(f.shell.events()[0].event, "refresh-connections");
  EXPECT_EQ(f.shell.events()[0].payload_json, "null");
}

// Every kind with a "path" at the top of its options: only the kinds whose
// record names an SQLite or DuckDB file on this machine are reused.
TEST(CommandLine, ReusedKindsByKind) {
  namespace cc = connection_config;
  const std::vector<std::string_view> reused = {"SQLite", "SQLCipher", "DuckDB"};
  AppFixture f;
  std::vector<std::string> args = {"velmorine"};
  for (std::size_t i = 0; i < cc::connection_kind_count; ++i) {
    // Each kind gets its own path, so a window opened for one record cannot come from a match on
    // another.
    const std::string path = "/w/k" + std::to_string(i) + ".db";
    std::string config = "{\"type\":";
    json::append_string(config, cc::kinds[i].name);
    config += ",\"options\":{\"path\":";
    json::append_string(config, path);
    config += ",\"readonly\":false,\"initial\":null}}";
    f.services->add({"c" + std::to_string(i), std::string(cc::kinds[i].name), config});
    args.push_back(path);
  }
  ASSERT_TRUE(open_files_from_args(f.app, std::string("/w"), args));
  for (std::size_t i = 0; i < cc::connection_kind_count; ++i) {
    const bool expected = std::find(reused.begin(), reused.end(), cc::kinds[i].name) != reused.end();
    EXPECT_EQ(f.shell.has_window("c" + std::to_string(i)), expected) << cc::kinds[i].name;
  }
  // With N kinds, N records are stored beforehand and the N - 3 kinds that are not reused each
  // gain a new one, so 2N - 3 remain.
  EXPECT_EQ(f.services->connections().size(), 2 * cc::connection_kind_count - reused.size());
}

TEST(CommandLine, OpenWindowComesForwardWithoutEvent) {
  AppFixture f;
  f.services->add({"c1", "x.db", sqlite("/w/x.db")});
  ASSERT_TRUE(open_files_from_args(f.app, std::string("/w"), std::vector<std::string>{"v", "x.db"}));
  // Drops the entries left by creating the window, so the comparison below sees only the second
  // call.
  f.shell.clear_log();
  ASSERT_TRUE(open_files_from_args(f.app, std::string("/w"), std::vector<std::string>{"v", "x.db"}));
  EXPECT_EQ(f.shell.log(), (std::vector<std::string>{"unminimize c1", "show c1", "focus c1"}));
  EXPECT_TRUE(f.shell.events().empty());
}

// The second n.db does not match the connection just made for the first; each argument gets its
// own cid and window.
TEST(CommandLine, SameNewFileTwiceGivesTwoConnections) {
  AppFixture f;
  ASSERT_TRUE(open_files_from_args(f.app, std::string("/w"), std::vector<std::string>{"v", "n.db", "n.db"}));
  auto all = f.services->connections();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0].cid, all[1].cid);
  EXPECT_EQ(f.shell.window_labels().size(), 2u);
}

// The return value says that files were given, not that they opened: it is true even when listing
// or inserting fails. A failed listing leaves no windows and no events. A failed insert is
// reported per file, so the error for a.db does not keep b.db from being tried.
TEST(CommandLine, FailuresAreReportedAndTheRestGoesOn) {
  AppFixture f;
  f.services->fail_list("Local data database: broken");
  EXPECT_TRUE(open_files_from_args(f.app, std::string("/w"), std::vector<std::string>{"v", "n.db"}));
  EXPECT_TRUE(f.shell.window_labels().empty());
  EXPECT_TRUE(f.shell.events().empty());

  AppFixture g;
  g.services->fail_insert("Local data database: full");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(open_files_from_args(g.app, std::string("/w"), std::vector<std::string>{"v", "a.db", "b.db"}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to create new connection: Local data database: full\n"
            "Failed to create new connection: Local data database: full\n");
}

TEST(CommandLine, SecondInstanceOpensFilesOnly) {
  AppFixture f;
  on_second_instance(f.app, {"velmorine"}, "/w");
  // Without file arguments the shell is not touched at all, so existing windows are not brought
  // forward either.
  EXPECT_TRUE(f.shell.log().empty());
  on_second_instance(f.app, {"velmorine", "h.db"}, "/w");
  ASSERT_EQ(f.services->connections().size(), 1u);
  // The relative name is resolved against the working directory handed over, not that of the
  // running process.
  EXPECT_EQ(f.services->connections()[0].config_json, sqlite("/w/h.db"));
}

// The same directory and key make the second acquire deliver its arguments and report HandedOver.
// The listener has to be registered before that, since it is what fulfils the promise.
TEST(SingleInstance, HandOverReachesTheRunningInstance) {
  test_support::TempDir dir;
  SingleInstance::Outcome outcome{};
  auto first = SingleInstance::acquire(dir.path(), "k", {"/a", {"velmorine"}}, outcome);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(outcome, SingleInstance::Outcome::Primary);
  std::promise<HandOver> got;
  (*first)->listen([&](HandOver m) { got.set_value(std::move(m)); });

  auto second = SingleInstance::acquire(dir.path(), "k", {"/cwd", {"velmorine", "x.db"}}, outcome);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(outcome, SingleInstance::Outcome::HandedOver);
  // Blocks until the listener has run, so the checks below do not race with delivery.
  auto m = got.get_future().get();
  EXPECT_EQ(m.working_dir, "/cwd");
  EXPECT_EQ(m.args, (std::vector<std::string>{"velmorine", "x.db"}));

  // Another key is another instance.
  auto other = SingleInstance::acquire(dir.path(), "other", {"/a", {"v"}}, outcome);
  ASSERT_TRUE(other);
  EXPECT_EQ(outcome, SingleInstance::Outcome::Primary);
}

// The argument with a space would come back as two if the format split on spaces. Losing just the
// last byte must make decoding fail rather than return a shortened list.
TEST(SingleInstance, MessagesDecodeStrictly) {
  HandOver m{"/w", {"v", "", "a b"}};
  auto bytes = encode_hand_over(m);
  auto back = decode_hand_over(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, m.args);
  bytes.pop_back();
  EXPECT_FALSE(decode_hand_over(bytes));
  EXPECT_FALSE(decode_hand_over(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace velmorine::app
