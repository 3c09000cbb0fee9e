// The client against the fake server: login and its flags, the encryption
// rules, redirection, results, server errors and a dropped connection.
#include "support/fake_server.hpp"

#include <tds/client.hpp>

#include "answer_buffer.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>

namespace velmorine::tds {
namespace {

using testing::FakeServer;
using testing::run;

// A configuration that logs in to a default FakeServer; the tests change one or two fields to
// provoke a particular outcome. The certificate is trusted here because the server's is
// self-signed, and a connection that checks it fails.
ClientConfig config_for(const FakeServer& s, std::string password = "Secret-1") {
  ClientConfig c;
  c.host = "127.0.0.1";
  c.port = s.port();
  c.trust_server_certificate = true;
  c.auth = SqlLogin{"sa", std::move(password)};
  c.connect_timeout = std::chrono::milliseconds(5000);
  c.login_timeout = std::chrono::milliseconds(5000);
  return c;
}

// Looks for a piece of text within single log lines, so quotes and spaces in `part` must match the
// server's log format exactly.
bool logged(const FakeServer& s, const std::string& part) {
  auto log = s.log();
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(Client, LogsInAndAnswersAQuery) {
  FakeServer server;
  auto c = config_for(server);
  c.database = "shop";
  // This and the database name are only requests of the login; that they went out is checked below
  // against what the server logged.
  c.readonly_intent = true;
  auto client = run(Client::connect(c));
  ASSERT_TRUE(client) << client.error().text;
  auto r = run(client->batch("SELECT 1 AS a, N'x' AS b"));
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(r->results.size(), 1u);
  ASSERT_EQ(r->results[0].columns.size(), 2u);
  EXPECT_EQ(r->results[0].columns[0].name, "a");
  // Checks the name rather than the wire code: type_name gives "int4" for a fixed Int4 and for an
  // IntN of length 4 alike.
  EXPECT_EQ(type_name(r->results[0].columns[0].type), "int4");
  EXPECT_EQ(type_name(r->results[0].columns[1].type), "varchar");
  ASSERT_EQ(r->results[0].rows.size(), 1u);
  EXPECT_EQ(r->results[0].rows[0][0], cell::CellValue(std::int32_t{1}));
  EXPECT_EQ(r->results[0].rows[0][1], cell::CellValue("x"));
  EXPECT_TRUE(logged(server, "\"readonly\": true"));
  EXPECT_TRUE(logged(server, "\"database\": \"shop\""));
  EXPECT_TRUE(logged(server, "\"app\": \"Velmorine\""));
  EXPECT_TRUE(logged(server, "\"client_encryption\": 1"));
  EXPECT_TRUE(logged(server, "\"integrated\": false"));
}

// Three ways a login can be refused, against one server. The first two are the server's own
// errors, the third comes from the TLS check on the client's side.
TEST(Client, LoginRefusals) {
  FakeServer server;
  struct Case {
    const char* what;
    ClientConfig config;
    ErrorKind kind;
    const char* text;
  };
  auto wrong = config_for(server, "nope");
  auto forbidden = config_for(server);
  forbidden.database = "forbidden";
  auto checked = config_for(server);
  // Differs from the working configuration in this flag alone, so the failure can only come from
  // checking the certificate.
  checked.trust_server_certificate = false;
  const Case cases[] = {
      {"wrong password", wrong, ErrorKind::Server,
       "Login failed for user 'sa'. (error 18456, state 1, class 14, server fake, line 1)"},
      {"a database the login cannot open", forbidden, ErrorKind::Server, "Cannot open database \"forbidden\""},
      {"a self-signed certificate, not trusted", checked, ErrorKind::Tls, "TLS error: "},
  };
  for (const auto& c : cases) {
    auto client = run(Client::connect(c.config));
    ASSERT_FALSE(client) << c.what;
    EXPECT_EQ(client.error().kind, c.kind) << c.what;
    // The expected text need only occur in the error. The wrong password case gives a full message
    // with its numbers, the TLS case no more than the prefix.
    EXPECT_NE(client.error().text.find(c.text), std::string::npos) << c.what << ": " << client.error().text;
  }
}

// Covers a server that would encrypt just the login and one that offers no encryption. The client
// must give up on both, although the first would have protected the password.
TEST(Client, NeverSpeaksUnencrypted) {
  struct Case {
    const char* mode;
    const char* text;
  };
  const Case cases[] = {{"off", "encrypt the login only"}, {"notsup", "does not support encryption"}};
  for (const auto& c : cases) {
    // The mode is a start argument, so each case needs a server of its own.
    FakeServer server({"--encryption", c.mode});
    auto client = run(Client::connect(config_for(server)));
    ASSERT_FALSE(client) << c.mode;
    EXPECT_EQ(client.error().kind, ErrorKind::Encryption);
    EXPECT_NE(client.error().text.find(c.text), std::string::npos) << client.error().text;
    // The error alone would not show that the client stopped in time; the missing login event
    // does.
    EXPECT_FALSE(logged(server, "\"event\": \"login\"")) << "no login record was sent in clear";
  }
}

// The client does not follow a redirection but fails with a kind of its own. The text must name
// the target, so the user can see where the server pointed.
TEST(Client, RefusesRedirection) {
  FakeServer server({"--route", "other.example:1444"});
  auto client = run(Client::connect(config_for(server)));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, ErrorKind::Routing);
  EXPECT_NE(client.error().text.find("other.example:1444"), std::string::npos);
}

// The token stream itself allows such a token, and parse_answer just stores it. Refusing it is up
// to the client, which knows that this login is not an integrated one.
TEST(Client, RefusesASecurityTokenToASqlLogin) {
  FakeServer server({"--security-token"});
  auto client = run(Client::connect(config_for(server)));
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, ErrorKind::Protocol);
  EXPECT_NE(client.error().text.find("a security token to a SQL Server login"), std::string::npos) << client.error().text;
}

TEST(Client, AnIntegratedLoginWithoutATicketSaysSoBeforeAnythingIsSent) {
  FakeServer server;
  // The ticket cache is pointed at a file that does not exist in this new directory. Otherwise a
  // ticket of whoever runs the tests would be found and the login would go further.
  test_support::TempDir empty;
  ::setenv("KRB5CCNAME", ("FILE:" + (empty.path() / "none").string()).c_str(), 1);
  auto c = config_for(server);
  c.auth = IntegratedLogin{};
  auto client = run(Client::connect(c));
  ::unsetenv("KRB5CCNAME");
  // The variable is unset before this first assertion, because a failing ASSERT returns at once
  // and would leave it set for the tests that follow.
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind, ErrorKind::Authentication);
  EXPECT_NE(client.error().text.find("No Kerberos ticket is available for integrated authentication (run kinit"),
            std::string::npos)
      << client.error().text;
  EXPECT_FALSE(logged(server, "\"event\": \"login\""));
}

// Runs several requests over one connection, so it also shows that a server error or an extra
// result set leaves the client ready for the next request.
TEST(Client, ResultSetsErrorsAndCalls) {
  FakeServer server;
  auto client = run(Client::connect(config_for(server)));
  ASSERT_TRUE(client) << client.error().text;
  // Both sets are read; only the first one's rows are kept.
  auto two = run(client->batch("SELECT 1 AS first; SELECT 2 AS second"));
  ASSERT_TRUE(two);
  // Both sets are listed with their columns. The second has no rows because parse_answer keeps
  // rows only while there is a single result set.
  ASSERT_EQ(two->results.size(), 2u);
  EXPECT_EQ(two->results[0].rows.size(), 1u);
  EXPECT_TRUE(two->results[1].rows.empty());
  // An error after a complete first set is still reported.
  auto late = run(client->batch("SELECT 1 AS a; SELECT 1/0"));
  ASSERT_TRUE(late);
  // A server error inside an answer does not make the call fail: the Result holds a Response, and
  // the error is a field of it. Callers have to check both.
  ASSERT_TRUE(late->error);
  EXPECT_EQ(late->error->number, 8134);
  EXPECT_EQ(late->error->message, "Divide by zero error encountered.");
  // sp_executesql carries the text as its statement parameter.
  auto call = run(client->execute_sql("UPDATE t SET a = 1"));
  ASSERT_TRUE(call) << call.error().text;
  EXPECT_FALSE(call->error);
  EXPECT_TRUE(logged(server, R"("event": "rpc", "proc": "sp_executesql", "text": "UPDATE t SET a = 1")"));
  // Every value kind, and a row of NULLs.
  auto types = run(client->batch("SELECT velmorine_types"));
  ASSERT_TRUE(types) << types.error().text;
  ASSERT_EQ(types->results[0].rows.size(), 2u);
  const auto& row = types->results[0].rows[0];
  // These two cells hold text, not numbers or bytes: the digits keep their exact scale, and the
  // GUID appears with its first three groups already put in reading order.
  EXPECT_EQ(row[6], cell::CellValue("12.3456"));
  EXPECT_EQ(row[12], cell::CellValue("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
  EXPECT_EQ(row[25], cell::CellValue(std::string(5000, 'y')));
  EXPECT_EQ(row[26], cell::CellValue("legacy"));
  EXPECT_EQ(row[27], cell::CellValue(std::int32_t{42}));
  // The second row has the same columns, so this checks the NULL form of the types whose values
  // were read above.
  for (const auto& v : types->results[0].rows[1]) EXPECT_TRUE(v.is_null());
}

// Servers whose answer never ends: each stops at its bound with a protocol
// error (the server would send forever), and the connection is not used again.
TEST(Client, AnEndlessAnswerStopsAtItsBound) {
  // One server serves both cases; the client is new in each, since a flooded connection cannot be
  // used again.
  FakeServer server;
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      // 8-byte packets without payload carry no bytes; their number is bounded.
      {"velmorine:flood-headers", "Protocol error: the answer has more than 146 packets"},
      {"velmorine:flood-payload", "Protocol error: the answer is larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    auto config = config_for(server);
    // The payload case expects this number, 65536, in its error text, so the two must change
    // together.
    config.max_response_bytes = 64 * 1024;
    auto client = run(Client::connect(config));
    ASSERT_TRUE(client) << client.error().text;
    auto r = run(client->batch(c.text));
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text, c.error);
    // The caller decides from the cause, not the text, whether to drop the connection, so a bound
    // that was hit has to count as breaking it.
    EXPECT_TRUE(runtime::breaks_connection(r.error().cause())) << runtime::failure_cause_name(r.error().cause());
    // A plain query that would otherwise succeed. Unread bytes of the flood may still be under
    // way, so an answer read now could not be matched to its request.
    EXPECT_FALSE(run(client->batch("SELECT 1 AS a"))) << "the connection is spent";
    client->close();
  }
}

// Checks how the buffer grows: the spare room must stay within one step however large the content
// gets, where doubling would leave more and more unused.
TEST(AnswerBuffer, GrowsInBoundedSteps) {
  AnswerBuffer b;
  std::size_t most_slack = 0;
  // The loop ends only because extend() adds to the size; three steps make sure that growth past
  // the first step is seen.
  while (b.size() < 3 * AnswerBuffer::step) {
    ASSERT_NE(b.extend(32760), nullptr);
    const std::size_t slack = b.capacity() - b.size();
    most_slack = std::max(most_slack, slack);
    // Checked inside the loop as well so that a failure names the size at which it happened.
    if (b.size() > AnswerBuffer::step) { EXPECT_LE(slack, AnswerBuffer::step) << b.size(); }
  }
  // Past the first step the buffer never holds a doubling's worth of room.
  EXPECT_LE(b.capacity(), b.size() + AnswerBuffer::step);
  // The largest gap of the whole run, including the sizes up to the first step that the check in
  // the loop passes over.
  EXPECT_LE(most_slack, AnswerBuffer::step);
}

// The server drops the connection in the middle of a request. The first failure is judged by its
// cause, the second by its kind.
TEST(Client, ADroppedConnectionIsAnIoError) {
  FakeServer server;
  auto client = run(Client::connect(config_for(server)));
  ASSERT_TRUE(client);
  auto r = run(client->batch("velmorine:drop"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(runtime::breaks_connection(r.error().cause())) << runtime::failure_cause_name(r.error().cause());
  // The server is still running, but the client does not reconnect by itself: a second request on
  // it must fail as well.
  auto again = run(client->batch("SELECT 1 AS a"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace velmorine::tds
