// The tunnel against the real OpenSSH peer: every login method, the refusals
// with their texts, the recorded host key, half-close, re-keys, and that
// dropping a stream closes its SSH connection.
#include "support/sshd.hpp"

#include <proxy/host_keys.hpp>
#include <proxy/tunnel.hpp>

#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace velmorine;
using namespace velmorine::proxy;
using namespace velmorine::proxy::testing;
namespace cc = velmorine::connection_config;

namespace {

// GoogleTest builds a new fixture for each test, so every test has its own folder, host key record
// and echo server, and the count of finished echoes starts at zero.
class TunnelPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host key file is a setting outside the fixture. Pointing it into the test's folder keeps
    // keys recorded by one test from deciding the outcome of another.
    set_host_key_file(dir.path() / "known_hosts");
  }
  // Runs while `dir` still exists, so the setting does not go on naming a file in a folder that
  // belongs to a finished test.
  void TearDown() override { set_host_key_file({}); }

  // Target port 0 means the fixture's echo server; a test that wants the channel itself to fail
  // passes another port.
  Result<net::Stream, ProxyError> open(cc::SshProxyConfig s, std::uint16_t target_port = 0) {
    return run(open_tunnel_stream(std::move(s), "127.0.0.1", target_port ? target_port : echo.port()));
  }

  test_support::TempDir dir;
  EchoServer echo;
};

// One write_some may take only part of the data, so the loop moves on by what was taken. The
// string is held by value in the coroutine, but the stream is a bare pointer and must outlive it.
awaitable<Result<void, boost::system::error_code>> write_all(net::Stream* s, std::string data) {
  std::size_t at = 0;
  while (at < data.size()) {
    auto n = co_await s->write_some(asio::buffer(data.data() + at, data.size() - at));
    if (!n) co_return fail(n.error());
    at += *n;
  }
  co_return Result<void, boost::system::error_code>{};
}

// Everything until the end of the stream (or `limit` bytes).
awaitable<std::string> read_to_end(net::Stream* s, std::size_t limit) {
  std::string out;
  char buffer[65536];
  // The limit is checked before each read, not within it, so the last chunk can carry the result
  // past it. An end of stream and a read error both just stop the loop; callers judge by the bytes
  // they got.
  while (out.size() < limit) {
    auto n = co_await s->read_some(asio::buffer(buffer));
    if (!n) break;
    out.append(buffer, *n);
  }
  co_return out;
}

// The shutdown has to come after the whole write: it tells the echo server that no more is coming,
// and the server then ends its own side, which is what lets read_to_end finish.
awaitable<bool> send_then_shut(net::Stream* s, std::string data) {
  auto w = co_await write_all(s, std::move(data));
  if (!w) co_return false;
  auto shut = co_await s->shutdown();
  co_return shut.has_value();
}

awaitable<std::pair<bool, std::string>> exchange(net::Stream* s, std::string data) {
  using namespace asio::experimental::awaitable_operators;
  auto sending = send_then_shut(s, std::move(data));
  auto receiving = read_to_end(s, SIZE_MAX);
  // Neither coroutine has started before this line; && runs both together and waits for both.
  // Sending everything first would block once the windows filled with an echo nobody reads.
  auto both = co_await (std::move(sending) && std::move(receiving));
  co_return std::make_pair(std::get<0>(both), std::get<1>(both));
}

// Sends `data` and ends the sending side while reading the echo to its end
// (both at once, as a relay does: the echo cannot outrun the windows).
std::string round_trip(net::Stream& s, const std::string& data) {
  auto [sent, echoed] = run(exchange(&s, data));
  EXPECT_TRUE(sent);
  return echoed;
}

// Request and answer in turns, as a database protocol talks: each turn writes
// a message and only then reads its echo, so the answer often reaches libssh
// while no read is waiting (and is taken in by the next write's own reading).
// With a `pause` the answer is long there before the read asks for it.
// Returns the turns completed, or -1 when `limit` ran out.
awaitable<int> turns(net::Stream* s, int count, std::chrono::milliseconds limit,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  using namespace asio::experimental::awaitable_operators;
  auto body = [](net::Stream* st, int n, std::chrono::milliseconds wait) -> awaitable<int> {
    for (int i = 0; i < n; ++i) {
      // Lengths run from 1 to 300 and differ from turn to turn, as does the letter: turn 0 sends
      // "a", turn 9 sends 1 + 333 % 300 = 34 times "j". A late or repeated answer therefore does
      // not match its turn.
      std::string message(1 + (i * 37) % 300, static_cast<char>('a' + i % 26));
      auto w = co_await write_all(st, message);
      if (!w) co_return i;
      if (wait.count() > 0) {
        auto ex = co_await asio::this_coro::executor;
        asio::steady_timer idle(ex, wait);
        co_await idle.async_wait(asio::use_awaitable);
      }
      // Reading stops once the message's length has arrived, as the stream stays open between
      // turns. Extra bytes in the last chunk would make the comparison fail too.
      auto answer = co_await read_to_end(st, message.size());
      if (answer != message) co_return i;
    }
    co_return n;
  };
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer timer(ex, limit);
  auto talking = body(s, count, pause);
  auto expiry = timer.async_wait(asio::as_tuple(asio::use_awaitable));
  // The first to finish cancels the other. Index 0 is the conversation, whether complete or broken
  // off early; index 1 is the timer, reported as -1 so that a stall differs from a failed turn.
  auto r = co_await (std::move(talking) || std::move(expiry));
  co_return r.index() == 0 ? std::get<0>(r) : -1;
}

// `auth` is a function, so a key file is read only when its login is tried.
struct Login {
  const char* name;
  std::function<cc::SshAuth()> auth;
};

// The private key and its certificate travel as one text, the certificate directly behind the key.
std::string with_cert(const std::string& key, const std::string& cert) { return key + cert; }
std::string ppk(const std::string& name) { return file_text(std::string(VELMORINE_TEST_DATA) + "/" + name); }

}  // namespace

TEST_F(TunnelPeer, EveryLoginMethodCarriesTheChannel) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  const std::string pass = "velmorine-test";
  std::vector<Login> logins = {
      {"key ed25519 (OpenSSH)", [] { return cc::SshKeyAuth{peer_key("ed25519"), std::nullopt}; }},
      {"key rsa (PEM PKCS#1)", [] { return cc::SshKeyAuth{peer_key("rsa_pem"), std::nullopt}; }},
      {"key ecdsa with passphrase", [pass] { return cc::SshKeyAuth{peer_key("ecdsa_pass"), pass}; }},
      {"certificate", [] { return cc::SshKeyAuth{with_cert(peer_key("cert"), peer_key("cert-cert.pub")), std::nullopt}; }},
      {"PuTTY v3 ed25519", [] { return cc::SshKeyAuth{ppk("ppk_ed25519_v3.ppk"), std::nullopt}; }},
      {"PuTTY v2 rsa aes256-cbc", [pass] { return cc::SshKeyAuth{ppk("ppk_rsa_v2_enc.ppk"), pass}; }},
      {"PuTTY v3 ecdsa argon2", [pass] { return cc::SshKeyAuth{ppk("ppk_ecdsa_v3_enc.ppk"), pass}; }},
      {"agent", [] { return cc::SshAgentAuth{test_support::env("VELMORINE_SSH_AGENT_SOCK")}; }},
  };
  // The password login joins the list only when the peer's environment supplies a password.
  if (auto password = test_support::env("VELMORINE_SSH_PASSWORD")) {
    logins.push_back({"password", [password] { return cc::SshPasswordAuth{*password}; }});
  }
  for (auto& login : logins) {
    auto stream = open(ssh_settings(login.auth()));
    ASSERT_TRUE(stream) << login.name << ": " << stream.error().message();
    // The login's name is part of the data, so each echo is tied to the login that carried it. The
    // stream is dropped at the end of each pass, before the next login starts.
    EXPECT_EQ(round_trip(*stream, std::string("hello through ") + login.name), std::string("hello through ") + login.name)
        << login.name;
  }
}

TEST_F(TunnelPeer, RefusalsReadAsTheirTexts) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  // a port nothing listens on
  asio::io_context io;
  // Binding to port 0 yields a free port, and closing the acceptor leaves it without a listener.
  // The number serves twice below: as an SSH server that cannot be reached, and as a target the
  // server cannot connect to.
  asio::ip::tcp::acceptor closed(io, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  std::uint16_t dead_port = closed.local_endpoint().port();
  closed.close();

  struct Case {
    const char* name;
    cc::SshProxyConfig settings;
    std::uint16_t target;
    std::string text;
  };
  auto key = [](std::string text, std::optional<std::string> pass) { return ssh_settings(cc::SshKeyAuth{text, pass}); };
  // The cases fail at different stages: reading the key or reaching the agent ("SSH proxy key
  // error"), connecting, logging in, and opening the channel. The last case needs a login that
  // works, or it would never get as far as its target.
  std::vector<Case> cases = {
      {"wrong password", ssh_settings(cc::SshPasswordAuth{"not-the-password"}), 0, "SSH proxy error: Authenticate failed"},
      {"key not authorized", key(peer_key("denied"), std::nullopt), 0, "SSH proxy error: Authenticate failed"},
      {"encrypted key, no passphrase", key(peer_key("ecdsa_pass"), std::nullopt), 0,
       "SSH proxy key error: The key is encrypted"},
      {"wrong passphrase", key(peer_key("ecdsa_pass"), "wrong"), 0, "SSH proxy key error: The key is corrupt"},
      {"a path instead of the key", key(test_support::env("VELMORINE_SSH_KEYS").value_or("") + "/ed25519", std::nullopt),
       0, "SSH proxy key error: Could not read key"},
      {"a certificate alone", key(peer_key("cert-cert.pub"), std::nullopt), 0, "SSH proxy key error: Could not read key"},
      {"PuTTY key, wrong passphrase", key(ppk("ppk_rsa_v2_enc.ppk"), "wrong"), 0,
       "SSH proxy key error: The key is corrupt (wrong passphrase?)"},
      {"no agent there", ssh_settings(cc::SshAgentAuth{dir.path().string() + "/no-agent"}), 0,
       "SSH proxy key error: No such file or directory (os error 2)"},
      {"server unreachable", ssh_settings(cc::SshPasswordAuth{"x"}, dead_port), 0,
       "SSH proxy error: Connection refused (os error 111)"},
      {"target refused by the server", password_settings(), dead_port,
       "SSH proxy error: Failed to open channel (ConnectFailed)"},
  };
  // Texts are compared whole, so any change of wording in the tunnel's errors shows up here.
  for (auto& c : cases) {
    auto stream = open(c.settings, c.target);
    ASSERT_FALSE(stream) << c.name;
    EXPECT_EQ(stream.error().message(), c.text) << c.name;
  }
}

TEST_F(TunnelPeer, UnreachableServerFailsBeforeTheKeyIsRead) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  auto s = ssh_settings(cc::SshKeyAuth{"not a key", std::nullopt});
  // Names under .invalid never resolve, so both the host and the key are bad here; the error's
  // kind tells which one was met first.
  s.host = "host.invalid";
  auto stream = open(s);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind, ProxyError::Kind::Ssh) << stream.error().message();
}

TEST_F(TunnelPeer, AgentStopsAtTheFirstAcceptedIdentity) {
  VELMORINE_PEER("VELMORINE_SSH_AGENT_SOCK");
  // The log holds earlier logins as well; remembering its size limits the checks to what this
  // login adds.
  auto log_before = file_text(*test_support::env("VELMORINE_SSH_LOG")).size();
  auto stream = open(ssh_settings(cc::SshAgentAuth{test_support::env("VELMORINE_SSH_AGENT_SOCK")}));
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(round_trip(*stream, "agent"), "agent");
  auto log = file_text(*test_support::env("VELMORINE_SSH_LOG")).substr(log_before);
  // agent_2 is the identity accepted; agent_3 (also authorized) is never offered
  auto fingerprint = [](const std::string& pub_file) {
    std::istringstream in(peer_key(pub_file));
    std::string type, b64;
    in >> type >> b64;
    // A .pub file starts with the key type and the base64 key, the two fields a HostKey takes; a
    // comment behind them is ignored.
    return host_key_fingerprint(HostKey{type, b64});
  };
  EXPECT_NE(log.find("Accepted publickey for"), std::string::npos) << log;
  EXPECT_NE(log.find(fingerprint("agent_2.pub")), std::string::npos) << log;
  EXPECT_EQ(log.find(fingerprint("agent_3.pub")), std::string::npos) << log;
}

TEST_F(TunnelPeer, HostKeyRecordedThenAChangedKeyIsRefused) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  auto first = open(password_settings());
  ASSERT_TRUE(first) << first.error().message();
  auto recorded = file_text((dir.path() / "known_hosts").string());
  EXPECT_TRUE(recorded.starts_with(known_hosts_name("127.0.0.1", ssh_port()) + " ")) << recorded;
  // This stream is a temporary and is dropped at the end of the statement.
  EXPECT_TRUE(open(password_settings())) << "the same key again";

  // Another key on record for this server: refused before any login, with
  // both fingerprints.
  std::ofstream(dir.path() / "known_hosts")
      << known_hosts_name("127.0.0.1", ssh_port())
      << " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIF6v6OkUcb/jhY80U7EHa25xm2Mj0c7PYV6GXbsMLt9O\n";
  // The temporary ofstream above has truncated, written and closed the file by now, so the planted
  // key is the only one on record when the next connection reads it.
  auto log_before = file_text(*test_support::env("VELMORINE_SSH_LOG")).size();
  auto refused = open(password_settings());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("SSH proxy error: The server key changed (the server offered SHA256:"))
      << refused.error().message();
  EXPECT_NE(refused.error().message().find("the recorded key is SHA256:"), std::string::npos);
  // The server writes its log in its own time. Without the wait, the absence checks below could
  // pass merely because the lines had not been written yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto log = file_text(*test_support::env("VELMORINE_SSH_LOG")).substr(log_before);
  // Neither an accepted nor a failed login may appear: the refusal has to come before any
  // credentials are sent.
  EXPECT_EQ(log.find("Accepted"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;

  // Clearing the record is how a legitimate change is let in.
  ASSERT_TRUE(*forget_host_key("127.0.0.1", ssh_port()));
  // With the record gone the server counts as new again, so the same login succeeds.
  EXPECT_TRUE(open(password_settings()));
}

TEST_F(TunnelPeer, HalfCloseAndBulkAcrossReKeys) {
  VELMORINE_PEER("VELMORINE_SSH_REKEY_PORT");
  // The second port re-keys every 256 KiB: 3 MiB each way crosses a dozen
  // key exchanges, each presenting the same host key.
  std::string data(3 << 20, '\0');
  // The first term repeats every 256 bytes and the second changes every 512, so byte 0 is 0 while
  // byte 512 is 1. The whole pattern repeats only after 128 KiB, which exposes blocks that are
  // swapped or shifted by less.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
  auto s = ssh_settings(cc::SshKeyAuth{peer_key("ed25519"), std::nullopt},
                        static_cast<std::uint16_t>(std::stoi(*test_support::env("VELMORINE_SSH_REKEY_PORT"))));
  auto stream = open(s);
  ASSERT_TRUE(stream) << stream.error().message();
  auto echoed = round_trip(*stream, data);
  EXPECT_EQ(echoed.size(), data.size());
  // A plain truth check, as EXPECT_EQ would print both 3 MiB strings on a mismatch; the size check
  // above gives the useful numbers.
  EXPECT_TRUE(echoed == data);
}

TEST_F(TunnelPeer, TurnByTurnTalkNeverStalls) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  auto stream = open(password_settings());
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(run(turns(&*stream, 400, std::chrono::seconds(20))), 400);
  // Uses the same stream as the 400 turns, so it also shows that they left no stray bytes behind.
  // The pause of 150 ms applies to each of the three turns.
  EXPECT_EQ(run(turns(&*stream, 3, std::chrono::seconds(10), std::chrono::milliseconds(150))), 3);
}

TEST_F(TunnelPeer, DroppingTheStreamClosesTheSshConnection) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  // Taken as a baseline, since a connection of an earlier test may still be open; the checks
  // compare with it rather than with zero.
  int before = connections_to(ssh_port());
  {
    auto stream = open(password_settings());
    ASSERT_TRUE(stream) << stream.error().message();
    EXPECT_EQ(connections_to(ssh_port()), before + 1);
  }
  bool closed = false;
  // Dropping the stream need not close the socket before the scope ends, so this polls for up to
  // 100 times 20 ms, about two seconds.
  for (int i = 0; i < 100 && !closed; ++i) {
    closed = connections_to(ssh_port()) == before;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(closed);
  // and the target's connection ends with the channel
  for (int i = 0; i < 100 && echo.finished() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The echo server belongs to this test alone and saw one channel, so the count must be exactly
  // one.
  EXPECT_EQ(echo.finished(), 1);
}

TEST_F(TunnelPeer, HandshakeTimeLimit) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  // a server that accepts and never speaks
  asio::io_context io;
  // Nothing calls accept: the system completes the TCP connection from the listen queue. The
  // connect therefore succeeds, and only the handshake limit can end the wait for the server's
  // first bytes.
  asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  SshLimits limits;
  limits.handshake = std::chrono::milliseconds(300);
  auto s = ssh_settings(cc::SshPasswordAuth{"x"}, silent.local_endpoint().port());
  auto started = std::chrono::steady_clock::now();
  // Calls ssh_connect directly because open() has no way to pass limits.
  auto r = run(ssh_connect(s, "127.0.0.1", 1, "127.0.0.1", 0, limits));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "SSH proxy error: Connection timeout");
  // Five seconds leaves a slow machine ample room above the 300 ms limit while still catching a
  // limit that is not applied.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}
