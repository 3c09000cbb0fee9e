// The client record after connect, and the rules that edit the session's
// list headers and apply a reply's session changes.
#include "support/run.hpp"

#include <engines/presto/session_headers.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::presto {
namespace {

namespace cc = connection_config;
using testing::local_settings;

// The marker keeps a missing header apart from one with an empty value, a difference several tests
// depend on.
std::string value_of(const SessionHeaders& h, std::string_view name) {
  const std::string* v = h.first(name);
  return v ? *v : std::string("<absent>");
}

// Copies the headers in their stored order, which makes that order part of the comparison.
std::vector<std::pair<std::string, std::string>> entries(const SessionHeaders& h) {
  return {h.begin(), h.end()};
}

TEST(Connect, StatementUrlFromProtocolHostAndPort) {
  struct Case {
    cc::HttpProtocol protocol;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string result;
  };
  // An empty host means localhost. Without a port, http gets 8080 while https keeps its scheme's
  // default and shows none. A bare IPv6 address receives brackets, and brackets already present
  // are not doubled. A host such as name:8080 is taken for an IPv6 address because of its colon,
  // and so refused.
  const Case cases[] = {
      {cc::HttpProtocol::Http, "", std::nullopt, "http://localhost:8080/v1/statement"},
      {cc::HttpProtocol::Https, "db", std::nullopt, "https://db/v1/statement"},
      {cc::HttpProtocol::Https, "db", 8443, "https://db:8443/v1/statement"},
      {cc::HttpProtocol::Http, "::1", 8080, "http://[::1]:8080/v1/statement"},
      {cc::HttpProtocol::Http, "[::1]", 8080, "http://[::1]:8080/v1/statement"},
      {cc::HttpProtocol::Http, "name:8080", 8080, "URL error: invalid IPv6 address"},
      {cc::HttpProtocol::Http, "a b", 8080, "URL error: invalid domain character"},
  };
  for (const auto& c : cases) {
    StatementSettings s;
    s.protocol = c.protocol;
    s.host = c.host;
    s.port = c.port;
    auto client = statement_connect(trino_dialect, s);
    // Compares the URL or the error text, so accepted and refused hosts share one table.
    EXPECT_EQ(client ? client->statement_url.href() : client.error().message(), c.result) << c.host;
  }
}

// The order of the headers counts here. An empty user is still sent as an empty header, but an
// empty catalog or schema leaves its header out. Presto alone starts with a session entry.
TEST(Connect, InitialSessionHeadersInOrder) {
  auto s = local_settings(8080);
  s.catalog = "hive";
  auto trino = statement_connect(trino_dialect, s);
  ASSERT_TRUE(trino);
  using E = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(entries(trino->headers), (E{{"X-Trino-User", "alice"},
                                        {"X-Trino-Transaction-Id", "NONE"},
                                        {"X-Trino-Time-Zone", "UTC"},
                                        {"X-Trino-Source", "Velmorine"},
                                        {"X-Trino-Catalog", "hive"}}));
  s.user = "";
  s.catalog = "";
  s.schema = "web";
  auto presto = statement_connect(presto_dialect, s);
  ASSERT_TRUE(presto);
  EXPECT_EQ(entries(presto->headers), (E{{"X-Presto-User", ""},
                                         {"X-Presto-Transaction-Id", "NONE"},
                                         {"X-Presto-Time-Zone", "UTC"},
                                         {"X-Presto-Source", "Velmorine"},
                                         {"X-Presto-Session", "offset_clause_enabled=true"},
                                         {"X-Presto-Schema", "web"}}));
}

TEST(Connect, RefusedHeaderValuesAndCredentials) {
  auto s = local_settings(8080);
  // A line break cannot stand in a header value, so connect refuses it before a request exists.
  s.user = "ali\nce";
  auto refused = statement_connect(trino_dialect, s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Invalid header value: ali\nce");
  // The name is not ASCII and yet acceptable. The next error therefore has to come from the
  // schema, whose 0x7f is a control character.
  s.user = "Zoë";
  s.schema = std::string("a\x7f", 2);
  EXPECT_EQ(statement_connect(trino_dialect, s).error().message(), "Invalid header value: a\x7f");
  // The settings are reused, so the bad schema must be emptied again before the credential checks.
  s.schema = "";
  s.auth = cc::HttpPasswordAuth{"pw"};
  auto basic = statement_connect(trino_dialect, s);
  ASSERT_TRUE(basic && basic->credentials);
  EXPECT_EQ(std::get<BasicAuth>(*basic->credentials).user, "Zoë");
  EXPECT_EQ(value_of(basic->headers, "x-trino-user"), "Zoë");
  s.auth = cc::HttpJwtAuth{"tok"};
  auto bearer = statement_connect(trino_dialect, s);
  ASSERT_TRUE(bearer && bearer->credentials);
  EXPECT_EQ(std::get<BearerAuth>(*bearer->credentials).token, "tok");
}

// Session changes applied to the copy must not reach the source, while both hold equal
// credentials.
TEST(Connect, CloneHasItsOwnSession) {
  auto source = testing::local_client(trino_dialect, 8080);
  auto copy = clone_client(source);
  http::HeaderMap reply{{"X-Trino-Set-Catalog", "other"}};
  apply_reply_headers(trino_dialect, copy.headers, reply);
  EXPECT_EQ(value_of(copy.headers, "X-Trino-Catalog"), "other");
  EXPECT_EQ(value_of(source.headers, "X-Trino-Catalog"), "<absent>");
  EXPECT_EQ(copy.credentials, source.credentials);
}

// A new value removes the old entry of that name and goes to the end. From a=1,b=2,c=3, b=5 gives
// a=1,c=3,b=5; d=4 is appended; b=6 then displaces b=5, which leaves a=1,c=3,d=4,b=6. Only the
// first pair of a value counts, empty pieces are dropped, and an old header that is not plain text
// is replaced as a whole.
TEST(ListHeaders, MergeKeepsEachNameOnceWithItsLastValue) {
  struct Case {
    std::optional<std::string> old;
    std::vector<std::string_view> values;
    std::string result;
  };
  const Case cases[] = {
      {"a=1,b=2,c=3", {"b=5", "d=4", "b=6"}, "a=1,c=3,d=4,b=6"},
      {std::nullopt, {"x=1 2"}, "x=1+2"},
      {std::nullopt, {"k=v=w"}, "k=v%3Dw"},
      {std::nullopt, {"a=1&b=2"}, "a=1"},
      {std::nullopt, {"", "&&", "\x80=1"}, "<absent>"},
      {"a=1,,b=2", {"c=3"}, "a=1,b=2,c=3"},
      {std::string("a=\x80", 3), {"c=3"}, "c=3"},
      {"offset_clause_enabled=true", {"offset_clause_enabled=false"}, "offset_clause_enabled=false"},
      {std::nullopt, {"na%2Cme=v%3D"}, "na%2Cme=v%3D"},
  };
  for (const auto& c : cases) {
    SessionHeaders h;
    // Set only when the case has an old value, since a missing header and an empty one are
    // different starting points.
    if (c.old) h.set("X-Trino-Session", *c.old);
    merge_header_pairs(h, "X-Trino-Session", c.values);
    EXPECT_EQ(value_of(h, "X-Trino-Session"), c.result) << (c.values.empty() ? "" : c.values[0]);
  }
}

// Names are compared after decoding, so "a b" removes a%20b=1. Unlike the merge, removal keeps
// empty pieces: a=1,,b=2 without b leaves "a=1,". When the last piece goes, the header goes too,
// and an unreadable header is left untouched.
TEST(ListHeaders, RemovalKeepsPiecesWithoutAName) {
  struct Case {
    std::optional<std::string> old;
    std::vector<std::string> names;
    std::string result;
  };
  const Case cases[] = {
      {"a=1,,b=2", {"b"}, "a=1,"},
      {"a=1", {"a"}, "<absent>"},
      {"a=1,b=2", {"z"}, "a=1,b=2"},
      {"a=1", {}, "a=1"},
      {std::nullopt, {"a"}, "<absent>"},
      {std::string("a=\x80", 3), {"a"}, std::string("a=\x80", 3)},
      {"a%20b=1,c=2", {"a b"}, "c=2"},
  };
  for (const auto& c : cases) {
    SessionHeaders h;
    if (c.old) h.set("X-Trino-Session", *c.old);
    remove_header_names(h, "X-Trino-Session", c.names);
    EXPECT_EQ(value_of(h, "X-Trino-Session"), c.result) << c.old.value_or("-");
  }
}

// The two readers treat the same values differently. Texts are trimmed at both ends; names are
// decoded from the first pair and keep their blanks. Both skip the value that is not text, so the
// results are shorter than the input.
TEST(ListHeaders, ReplyReaders) {
  const std::vector<std::string_view> values{" a b\t", "", "x=1&y=2", "\x80"};
  EXPECT_EQ(reply_header_texts(values), (std::vector<std::string>{"a b", "", "x=1&y=2"}));
  EXPECT_EQ(reply_header_names(values), (std::vector<std::string>{" a b\t", "", "x"}));
  EXPECT_EQ(first_pair_name("&&"), std::nullopt);
  EXPECT_EQ(first_pair_name("a+b%21=c"), "a b!");
}

// Replies applied one after another to a Trino session starting as connect left it.
TEST(ReplyHeaders, TrinoSessionFollowsTheAnnouncements) {
  auto client = testing::local_client(trino_dialect, 8080);
  // A reference into the client, so each reply below builds on the state the previous one left;
  // the order of the calls matters.
  auto& h = client.headers;
  auto apply = [&](http::HeaderMap reply) { apply_reply_headers(trino_dialect, h, reply); };

  // Of a repeated header the first value wins, here c1, and the header name matches in either
  // case.
  apply({{"X-Trino-Set-Catalog", "c1"}, {"X-Trino-Set-Catalog", "c2"}, {"x-trino-set-schema", "s"},
         {"X-Trino-Set-Path", "p"}, {"X-Trino-Started-Transaction-Id", "tx1"}});
  EXPECT_EQ(value_of(h, "X-Trino-Catalog"), "c1");
  EXPECT_EQ(value_of(h, "X-Trino-Schema"), "s");
  EXPECT_EQ(value_of(h, "X-Trino-Path"), "p");
  EXPECT_EQ(value_of(h, "X-Trino-Transaction-Id"), "tx1");
  // The header's presence is what counts; its value is ignored.
  apply({{"X-Trino-Clear-Transaction-Id", "whatever"}});
  EXPECT_EQ(value_of(h, "X-Trino-Transaction-Id"), "NONE");

  // After the change from A to B the original user is A, so the reset further down returns to A
  // and not to the user the client started with.
  apply({{"X-Trino-Set-Authorization-User", "A"}});
  apply({{"X-Trino-Set-Authorization-User", "B"}});
  EXPECT_EQ(value_of(h, "X-Trino-User"), "B");
  EXPECT_EQ(value_of(h, "X-Trino-Original-User"), "A");
  apply({{"X-Trino-Set-Original-Roles", "r0"}});
  // Roles add up across replies and within one, in the order received, where the catalog above
  // kept one value.
  apply({{"X-Trino-Set-Original-Roles", "r1"}, {"X-Trino-Set-Original-Roles", "r2"}});
  EXPECT_EQ(value_of(h, "X-Trino-Original-Roles"), "r0,r1,r2");
  apply({{"X-Trino-Reset-Authorization-User", ""}});
  EXPECT_EQ(value_of(h, "X-Trino-User"), "A");
  EXPECT_EQ(value_of(h, "X-Trino-Original-User"), "<absent>");
  EXPECT_EQ(value_of(h, "X-Trino-Original-Roles"), "<absent>");
  // No original user is stored any more, so this reset leaves the current user as it is.
  apply({{"X-Trino-Set-Original-Roles", "r9"}, {"X-Trino-Reset-Authorization-User", ""}});
  EXPECT_EQ(value_of(h, "X-Trino-User"), "A");
  EXPECT_EQ(value_of(h, "X-Trino-Original-Roles"), "r9");  // set after the reset, in table order

  // Braces are percent-encoded in the stored role, and two prepared statements in one reply both
  // end up in a single list header.
  apply({{"X-Trino-Set-Session", "a=1"}, {"X-Trino-Set-Role", "hive=ROLE{admin}"},
         {"X-Trino-Added-Prepare", "q1=SELECT+1"}, {"X-Trino-Added-Prepare", "q2=SELECT+2"}});
  EXPECT_EQ(value_of(h, "X-Trino-Session"), "a=1");
  EXPECT_EQ(value_of(h, "X-Trino-Role"), "hive=ROLE%7Badmin%7D");
  EXPECT_EQ(value_of(h, "X-Trino-Prepared-Statement"), "q1=SELECT+1,q2=SELECT+2");
  // The blanks around the name are trimmed before the comparison. Removing the only session entry
  // removes the header, while q2 survives beside the deallocated q1.
  apply({{"X-Trino-Clear-Session", " a "}, {"X-Trino-Deallocated-Prepare", "q1"}});
  EXPECT_EQ(value_of(h, "X-Trino-Session"), "<absent>");
  EXPECT_EQ(value_of(h, "X-Trino-Prepared-Statement"), "q2=SELECT+2");

  // Headers with the other dialect's prefix have no effect on this session.
  apply({{"X-Presto-Set-Catalog", "elsewhere"}});
  EXPECT_EQ(value_of(h, "X-Trino-Catalog"), "c1");
}

// Path and authorization changes are not part of the Presto dialect and must leave the session as
// it was, even with the right prefix.
TEST(ReplyHeaders, PrestoHandlesItsNineOnly) {
  auto client = testing::local_client(presto_dialect, 8080);
  auto& h = client.headers;
  apply_reply_headers(presto_dialect, h,
                      {{"X-Presto-Set-Path", "p"}, {"X-Presto-Set-Authorization-User", "B"},
                       {"X-Trino-Set-Catalog", "t"}, {"X-Presto-Set-Session", "offset_clause_enabled=false"}});
  EXPECT_EQ(value_of(h, "X-Presto-Path"), "<absent>");
  EXPECT_EQ(value_of(h, "X-Presto-User"), "alice");
  EXPECT_EQ(value_of(h, "X-Presto-Catalog"), "<absent>");
  // The reply replaces the entry that connect had put there instead of adding a second one.
  EXPECT_EQ(value_of(h, "X-Presto-Session"), "offset_clause_enabled=false");
  // Even the entry set by connect can be cleared. As it was the last one, the whole header must
  // disappear and not stay behind empty.
  apply_reply_headers(presto_dialect, h, {{"X-Presto-Clear-Session", "offset_clause_enabled"}});
  EXPECT_FALSE(h.contains("X-Presto-Session"));
}

}  // namespace
}  // namespace velmorine::engines::presto
