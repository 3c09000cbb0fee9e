// The client against the real Redis peer: handshake with and without TLS,
// credentials, pipelines, the idle limit and reconnecting.
#include "support/run.hpp"

#include <resp/error.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::resp;
using resp::testing::peer_cert_file;
using resp::testing::peer_options;
using resp::testing::run;

namespace {

// An initializer list would copy the command into the vector; push_back with a move does not.
std::vector<Command> one(Command c) {
  std::vector<Command> v;
  v.push_back(std::move(c));
  return v;
}

TEST(ClientPeer, PipelineRepliesComeBackInOrder) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto client = run(Client::open(peer_options()));
  ASSERT_TRUE(client) << client.error().text;
  std::vector<Command> p;
  p.push_back(std::move(Command("SELECT").arg("1")));
  // The length 3 is spelled out because a plain literal would end at the NUL and store only "a".
  p.push_back(std::move(Command("SET").arg("resp:k").arg(std::string("a\0b", 3))));
  p.push_back(std::move(Command("GET").arg("resp:k")));
  p.push_back(std::move(Command("HELLO").arg("3")));
  auto replies = run((*client)->request(std::move(p)));
  ASSERT_TRUE(replies) << replies.error().text;
  ASSERT_EQ(replies->size(), 4u);
  // Replies stand at the index of their command: 0 is the SELECT, 2 the GET, 3 the HELLO.
  EXPECT_EQ((*replies)[0].kind, ReplyKind::Okay);
  EXPECT_EQ((*replies)[2].text, std::string("a\0b", 3));
  EXPECT_EQ((*replies)[3].kind, ReplyKind::Map);  // RESP3 was negotiated
}

TEST(ClientPeer, ErrorRepliesNameTheirIndex) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto client = run(Client::open(peer_options()));
  ASSERT_TRUE(client);
  std::vector<Command> p;
  p.push_back(std::move(Command("SELECT").arg("0")));
  // The SELECT in front succeeds, so the failure has to name index 1, counted from zero.
  p.push_back(Command("NOSUCHCOMMAND"));
  auto failed = run((*client)->request(std::move(p)));
  ASSERT_FALSE(failed);
  // rfind with position 0 can match only at the start, which makes this a prefix test; the rest of
  // the server's wording is left open.
  EXPECT_EQ(failed.error().text.rfind("Pipeline failure: [(Index 1, error: ResponseError: unknown command", 0), 0u)
      << failed.error().text;
  // The same client serves on after a failed pipeline. A command sent alone fails with the bare
  // error, without the pipeline wrapper and index.
  auto single = run((*client)->request(one(Command("NOSUCHCOMMAND"))));
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().text.rfind("ResponseError: unknown command", 0), 0u);
}

TEST(ClientPeer, CredentialsAreChecked) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto o = peer_options();
  o.password = "wrong";
  auto bad = run(Client::open(o));
  ASSERT_FALSE(bad);
  // The kind and the cause are checked separately: the kind is the client's own error class, the
  // cause the name shared through the runtime.
  EXPECT_EQ(bad.error().kind, ErrorKind::AuthenticationFailed);
  EXPECT_EQ(runtime::failure_cause_name(bad.error().cause()), "Login");
  // a password alone authenticates as "default"
  o = peer_options();
  o.username.reset();
  EXPECT_TRUE(run(Client::open(o)));
  // a user name alone sends no credentials, which this server refuses
  o.password.reset();
  o.username = "velmorine";
  auto anonymous = run(Client::open(o));
  ASSERT_FALSE(anonymous);
  EXPECT_EQ(anonymous.error().kind, ErrorKind::AuthenticationFailed);
  EXPECT_EQ(runtime::failure_cause_name(anonymous.error().cause()), "Login");
}

TEST(ClientPeer, SelectIsPartOfEveryHandshake) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto o = peer_options();
  o.select = "99";
  auto refused = run(Client::open(o));
  ASSERT_FALSE(refused);
  // The refused database surfaces from open itself, in the pipeline form with index 0, although
  // the caller has sent no request yet.
  EXPECT_EQ(refused.error().text, "Pipeline failure: [(Index 0, error: ResponseError: DB index is out of range)]");
  o.select = "2";
  auto client = run(Client::open(o));
  ASSERT_TRUE(client);
  auto id = run((*client)->request(one(std::move(Command("CLIENT").arg("INFO")))));
  ASSERT_TRUE(id);
  // The blanks on both sides keep "db=20" or a longer field name from matching.
  EXPECT_NE((*id)[0].text.find(" db=2 "), std::string::npos) << (*id)[0].text;
  // after the connection is dropped the next request opens it again, in the same database
  (*client)->close();
  auto again = run((*client)->request(one(std::move(Command("CLIENT").arg("INFO")))));
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_NE((*again)[0].text.find(" db=2 "), std::string::npos);
}

TEST(ClientPeer, IdleLimitFailsTheRequestAndTheNextOneReconnects) {
  VELMORINE_PEER("VELMORINE_REDIS_PORT");
  auto o = peer_options();
  o.idle_timeout = std::chrono::milliseconds(200);
  auto client = run(Client::open(o));
  ASSERT_TRUE(client);
  // BLPOP may block for one second on a list that this test leaves empty, so the 200 ms idle limit
  // runs out first.
  auto slow = run((*client)->request(one(std::move(Command("BLPOP").arg("resp:never").arg("1")))));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().text, "Reply timed out - Io: no data for 200 ms");
  // A late answer to the BLPOP must not be taken for this request's reply. Getting PONG shows that
  // the new request was paired with its own answer.
  auto ping = run((*client)->request(one(Command("PING"))));
  ASSERT_TRUE(ping) << ping.error().text;
  EXPECT_EQ((*ping)[0].text, "PONG");
}

TEST(ClientPeer, TlsChecksTheCertificate) {
  VELMORINE_PEER("VELMORINE_REDIS_TLS_PORT");
  auto o = peer_options();
  // peer_options gives the plain port, so the TLS port has to replace it.
  o.port = static_cast<std::uint16_t>(std::stoi(*test_support::env("VELMORINE_REDIS_TLS_PORT")));
  net::TlsOptions tls;
  tls.server_name = "localhost";
  o.tls = tls;
  // the peer's CA is not among the system's roots
  auto untrusted = run(Client::open(o));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().text.rfind("TLS handshake failed - Io: ", 0), 0u) << untrusted.error().text;
  auto root = net::parse_root_certificate_pem(peer_cert_file("ca.crt"));
  ASSERT_TRUE(root);
  // Only the root certificate changes between the refused and the accepted open, so it alone
  // accounts for the different outcome.
  o.tls->root_certificate = *root;
  auto trusted = run(Client::open(o));
  ASSERT_TRUE(trusted) << trusted.error().text;
  EXPECT_TRUE(run((*trusted)->request(one(Command("PING")))));
  // the name must match too
  o.tls->server_name = "other.example";
  // The root is still set from the step before, which leaves the name as the reason for the
  // failure.
  EXPECT_FALSE(run(Client::open(o)));
}

TEST(ClientPeer, RefusedConnectIsAnIoError) {
  auto o = peer_options();
  o.host = "127.0.0.1";
  // Needs no Redis peer, but relies on nothing listening on port 1 of the loopback address, so
  // that the connect is refused.
  o.port = 1;
  auto refused = run(Client::open(o));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text.rfind("Failed to connect - Io: ", 0), 0u) << refused.error().text;
}

}  // namespace
