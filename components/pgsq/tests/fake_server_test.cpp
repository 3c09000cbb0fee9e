// What a real server cannot be made to send: odd SSL answers, broken frames,
// forged SCRAM replies. Each case scripts one connection.
#include "support/fake_server.hpp"
#include "support/run.hpp"

#include <runtime/base64.hpp>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace velmorine;
using namespace velmorine::pgsq;
using namespace velmorine::pgsq::testing;

namespace {

// The password has to stay equal to the "pencil" literal that scram_script feeds to PBKDF2, or its
// signature no longer matches what the client computes.
PgsqConfig fake_config(const FakeServer& server, PostgresTlsMode mode = PostgresTlsMode::Disabled) {
  PgsqConfig c = pgsq_config_default();
  c.host = "127.0.0.1";
  c.port = server.port();
  c.user = "u";
  c.password = "pencil";
  c.ssl_mode = mode;
  return c;
}

Result<PgClient, PgsqError> connect(const FakeServer& server, PostgresTlsMode mode = PostgresTlsMode::Disabled) {
  return run(pgsq_connect(fake_config(server, mode)));
}

// Reads the start-up packet and sends `reply` as the server's answer.
awaitable<void> answer_startup(tcp::socket s, std::string reply) {
  co_await read_untyped(s);
  co_await send(s, std::move(reply));
  s.shutdown(tcp::socket::shutdown_send);  // a truncated reply then reads as the end of the stream
  co_await drain(s);
}

// The lambda is a plain function that passes `reply` by value, so the coroutine frame owns its
// string. Were the lambda itself the coroutine, its body would read the capture through the
// closure object, which would then have to outlive every suspension.
Script answering(std::string reply) {
  return [reply](tcp::socket s) { return answer_startup(std::move(s), reply); };
}

}  // namespace

// ---- SSL negotiation ----

awaitable<void> expect_startup_first(tcp::socket s, std::shared_ptr<std::string> seen) {
  *seen = co_await read_untyped(s);
  co_await send(s, auth_ok() + ready());
  co_await drain(s);
}

TEST(PgsqFake, DisabledAndAllowSendTheStartupMessageFirst) {
  for (auto mode : {PostgresTlsMode::Disabled, PostgresTlsMode::Allow}) {
    auto seen = std::make_shared<std::string>();
    {
      FakeServer server([seen](tcp::socket s) { return expect_startup_first(std::move(s), seen); });
      EXPECT_TRUE(connect(server, mode));
    }
    ASSERT_GE(seen->size(), 4u);
    // read_untyped returns the packet without its length word, so the body opens with the protocol
    // code: 196608 is 3 * 65536, version 3.0.
    EXPECT_EQ(seen->substr(0, 4), be32(196608));
    auto params = startup_params(*seen);
    EXPECT_EQ(params["user"], "u");
    EXPECT_EQ(params.count("database"), 1u);  // sent even when empty
    EXPECT_EQ(params["extra_float_digits"], "2");
  }
}

awaitable<void> ssl_answer(tcp::socket s, std::string answer) {
  auto request = co_await read_untyped(s);
  // 80877103 is 1234 * 65536 + 5679, the SSLRequest code, and comparing the whole body also
  // requires that nothing follows it. On any other opening the coroutine returns and its socket
  // closes unanswered.
  if (request != be32(80877103)) co_return;
  co_await send(s, answer);
  if (answer == "N") {
    co_await read_untyped(s);  // the StartupMessage follows on the same socket
    co_await send(s, auth_ok() + ready());
  }
  co_await drain(s);
}

// Preferred takes "N" as leave to go on in clear text, while the three stricter modes turn the
// same byte into an error. "E" is no plain refusal of TLS, so even Preferred fails on it instead
// of falling back.
TEST(PgsqFake, SslAnswers) {
  struct Case {
    PostgresTlsMode mode;
    std::string answer;
    const char* error;  // nullptr: connects
  } cases[] = {
      {PostgresTlsMode::Preferred, "N", nullptr},
      {PostgresTlsMode::Required, "N", "TLS error: server does not support TLS, "},
      {PostgresTlsMode::VerifyCa, "N", "TLS error: server does not support TLS, "},
      {PostgresTlsMode::VerifyFull, "N", "TLS error: server does not support TLS, "},
      {PostgresTlsMode::Preferred, "E", "TLS error: unexpected answer to the SSL request: 'E'"},
  };
  for (const auto& c : cases) {
    std::string answer = c.answer;
    FakeServer server([answer](tcp::socket s) { return ssl_answer(std::move(s), answer); });
    auto client = connect(server, c.mode);
    if (!c.error) {
      EXPECT_TRUE(client) << client.error().message();
    } else {
      ASSERT_FALSE(client);
      EXPECT_EQ(client.error().message(), c.error);
    }
  }
}

awaitable<void> close_after_request(tcp::socket s) {
  co_await read_untyped(s);
  s.close();
}

TEST(PgsqFake, StreamEndingBeforeTheSslAnswer) {
  FakeServer server([](tcp::socket s) { return close_after_request(std::move(s)); });
  auto client = connect(server, PostgresTlsMode::Required);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message(), "IO error: early eof");
}

// ---- framing ----

TEST(PgsqFake, BrokenFramesAreErrors) {
  // A frame is a type byte and a four-byte length that counts itself but not the type, so 4 is the
  // smallest legal value and 3 or -5 are refused. be32(100) promises 96 more bytes and only 3
  // follow, hence early eof. 8 << 20 is 8388608 and passes the length check, while 200 << 20 is
  // 209715200 and does not. Cases that begin with auth_ok() reach the checks made after
  // authentication.
  struct Case {
    std::string reply;
    const char* error;
  } cases[] = {
      {"R" + be32(3), "pgwire error: invalid message length 3"},
      {"R" + be32(-5), "pgwire error: invalid message length -5"},
      {"D" + be32(0x7FFFFFFF), "pgwire error: message length 2147483647 exceeds the limit"},
      {"R" + be32(100) + "abc", "IO error: early eof"},
      {"R" + be32(200 << 20), "pgwire error: message length 209715200 exceeds the limit"},  // no report is that long
      {"R" + be32(8 << 20), "IO error: early eof"},  // a lying length costs no 8 MiB
      {"R", "IO error: early eof"},
      {auth_ok() + "q" + be32(4), "pgwire error: Invalid message recevied, received q"},
      {auth_ok() + ready('X'), "pgwire error: Invalid transaction status, received X"},
      {auth(2), "Message error: unsupported authentication method: KerberosV5"},
      {auth(12, "v=x"), "Message error: unsupported authentication method: SASLFinal { data: \"v=x\" }"},
      {auth(9), "pgwire error: unsupported authentication request code 9"},
      {error_response({{'S', "FATAL"}, {'V', "FATAL"}, {'C', "28000"}, {'M', "no such role"}}),
       "Severity: FATAL, Code: 28000, Message: no such role"},
      {command_complete("SELECT 1"),
       "Message error: expected 'Authentication, ReadyForQuery, ErrorResponse' but received 'CommandComplete { tag: "
       "\"SELECT 1\" }'"},
  };
  for (const auto& c : cases) {
    // answering() shuts down its sending side after the reply, which is what turns a short frame
    // into early eof; on an open stream the client would wait for the rest.
    FakeServer server(answering(c.reply));
    auto client = connect(server);
    ASSERT_FALSE(client) << c.error;
    EXPECT_EQ(client.error().message(), c.error);
  }
}

awaitable<void> trickle_script(tcp::socket s) {
  co_await read_untyped(s);
  // Reports the transport passes over, one byte per segment.
  co_await send_trickled(s, auth_ok() + parameter_status("server_version", "15") + frame('K', be32(1) + be32(2)) +
                                notice("hello") + ready());
  auto query = co_await read_typed(s);
  if (query.first != 'Q') co_return;
  // Two messages per segment, a notice between the description and the rows.
  std::string reply = row_description({{"a", 23}, {"b", 25}}) + notice("between") + data_row({"1", nullptr}) +
                      data_row({"2", "x"}) + command_complete("SELECT 2") + ready();
  co_await send(s, reply);
  co_await drain(s);
}

TEST(PgsqFake, MessagesInPiecesAndReportsPassedOver) {
  FakeServer server([](tcp::socket s) { return trickle_script(std::move(s)); });
  auto client = connect(server);
  ASSERT_TRUE(client) << client.error().message();
  auto rows = run(execute_simple_query(*client, "SELECT"));
  ASSERT_TRUE(rows) << rows.error().message();
  // One statement gives two entries, the row set and the completion tag that closes it; the notice
  // adds none.
  ASSERT_EQ(rows->size(), 2u);
  const auto& set = std::get<RawRowSet>((*rows)[0]);
  ASSERT_EQ(set.rows.size(), 2u);
  EXPECT_EQ(set.rows[0].text(0), "1");
  EXPECT_TRUE(set.rows[0].is_null(1));
  EXPECT_EQ(set.rows[1].text(1), "x");
}

awaitable<void> query_script(tcp::socket s, std::string reply) {
  co_await read_untyped(s);
  co_await send(s, auth_ok() + ready());
  co_await read_typed(s);
  co_await send(s, std::move(reply));
  s.shutdown(tcp::socket::shutdown_send);
  co_await drain(s);
}

TEST(PgsqFake, QueryExchange) {
  // Each call runs a new server, connection and query. The connection check is non-fatal because
  // gtest's fatal assertions need a function returning void, and this lambda returns the result.
  auto rows = [](std::string reply) {
    FakeServer server([reply](tcp::socket s) { return query_script(std::move(s), reply); });
    auto client = connect(server);
    EXPECT_TRUE(client);
    return run(execute_simple_query(*client, "x"));
  };
  // Entries come in the order of the answer: row set, "SELECT 1", "INSERT 0 2", which makes three.
  // The count of an INSERT tag is its last number, here 2 and not the 0 before it.
  auto two = rows(row_description({{"a", 23}}) + notice("n") + data_row({"1"}) + command_complete("SELECT 1") +
                  command_complete("INSERT 0 2") + ready());
  ASSERT_TRUE(two) << two.error().message();
  ASSERT_EQ(two->size(), 3u);
  EXPECT_EQ(std::get<RawRowSet>((*two)[0]).rows.at(0).text(0), "1");
  EXPECT_EQ(std::get<CommandCompleteResult>((*two)[2]).count, 2u);

  // An empty statement succeeds with no entry at all, not with an empty row set. ReadyForQuery is
  // expected next, so a NoData message in its place is an error.
  auto empty = rows(frame('I', "") + ready());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(rows(frame('I', "") + frame('n', "")).error().message(),
            "Message error: expected 'ReadyForQuery' but received 'NoData'");

  EXPECT_EQ(rows(data_row({"1"})).error().message(), "Message error: missing 'RowDescription' before 'DataRow'");
  // CommandComplete closes the current row set, so a DataRow after it needs a new description,
  // just as one at the very start does.
  EXPECT_EQ(rows(row_description({{"a", 23}}) + command_complete("SELECT 0") + data_row({"1"})).error().message(),
            "Message error: missing 'RowDescription' before 'DataRow'");
  EXPECT_EQ(rows(error_response({{'S', "ERROR"}, {'M', "boom"}}) + ready()).error().message(),
            "Severity: ERROR, Message: boom");
  // rfind with position 0 can match only at the start, so the result 0 means the message begins
  // with this text. The explicit length 3 keeps the zero bytes of the body.
  EXPECT_EQ(rows(frame('G', std::string("\0\0\0", 3))).error().message().rfind(
                "Message error: expected 'RowDescription, DataRow, CommandComplete, ErrorResponse, ReadyForQuery, "
                "EmptyQueryResponse' but received 'CopyInResponse",
                0),
            0u);
  // The length 10 promises 6 body bytes that never come. The same loss during connect reads just
  // "IO error: early eof"; here the Query is already out, so the message adds that its effect is
  // unknown.
  EXPECT_EQ(rows(row_description({{"a", 23}}) + "D" + be32(10)).error().message(),
            "IO error: early eof; the answer was lost, so whether the statement took effect is unknown");
}

// The server takes the Query and drops the connection before any answer;
// the reconnect behind it finds a server that never starts up.
awaitable<void> takes_query_then_drops(tcp::socket s) {
  co_await read_untyped(s);
  co_await send(s, auth_ok() + ready());
  // Falling off the end destroys the socket parameter, which closes the connection with the query
  // received but unanswered.
  co_await read_typed(s);
}

TEST(PgsqFake, AStatementWhoseAnswerIsLostSaysItsOutcomeIsUnknown) {
  const std::string lost = "IO error: early eof; the answer was lost, so whether the statement took effect is unknown";
  FakeServer server([](tcp::socket s) { return takes_query_then_drops(std::move(s)); });
  PgsqConfig config = fake_config(server);
  config.connect_step_limit = std::chrono::milliseconds(300);
  auto client = run(pgsq_connect(config));
  ASSERT_TRUE(client) << client.error().message();
  // Not the failed reconnect's "did not complete the start-up" (nor is the
  // COMMIT sent again on a new connection).
  auto committed = run(simple_query(*client, "COMMIT"));
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error().message(), lost);
  EXPECT_FALSE(client->in_step()) << "the next call reopens first";
  // A statement that never went out has no lost answer: the next call says
  // why it cannot reopen.
  auto next = run(simple_query(*client, "SELECT 1"));
  ASSERT_FALSE(next);
  // Only the absence of "unknown" is checked: the claim about a lost answer must not stick to a
  // statement that was never sent.
  EXPECT_EQ(next.error().message().find("unknown"), std::string::npos) << next.error().message();
}

// ---- MD5 and cleartext ----

awaitable<void> password_script(tcp::socket s, std::int32_t code, std::shared_ptr<std::string> answer) {
  co_await read_untyped(s);
  // Code 5 asks for MD5 and carries a four-byte salt, code 3 asks for clear text and carries none.
  // The salt is part of the digest expected in PasswordAnswers, so the two change together.
  std::string salt = code == 5 ? std::string("\1\2\3\4", 4) : std::string();
  std::string request = auth(code, salt);
  co_await send(s, request);
  auto message = co_await read_typed(s);
  *answer = message.second;
  co_await send(s, auth_ok() + ready());
  co_await drain(s);
}

TEST(PgsqFake, PasswordAnswers) {
  for (std::int32_t code : {3, 5}) {
    auto answer = std::make_shared<std::string>();
    {
      FakeServer server([code, answer](tcp::socket s) { return password_script(std::move(s), code, answer); });
      auto c = fake_config(server);
      c.user = "md5_user";
      c.password = "velmorine-test";
      EXPECT_TRUE(run(pgsq_connect(c)));
    }
    // The password travels as a zero-terminated string, so the recorded body is one byte longer
    // than the text.
    EXPECT_EQ(*answer, std::string(code == 3 ? "velmorine-test" : "md59b5ea05409d2b1a7d71880c1fcceb743") + '\0');
  }
}

// ---- SCRAM ----

enum class Forgery { None, WrongSignature, WrongNonce, NoIterations, ErrorInsteadOfContinue, ErrorInsteadOfFinal,
                     OnlyPlus, Unsupported, EAttribute, HugeIterations };

// Returns the raw 32-byte digest, not hex, because one result serves as the key of the next call.
std::string hmac256(const std::string& key, const std::string& data) {
  unsigned char out[32];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &n);
  return std::string(reinterpret_cast<char*>(out), 32);
}

// Plays the server's half of one SCRAM exchange and departs from it at the point `forgery` names.
// The signature is computed here with OpenSSL rather than through the client's own helpers. The
// client's proof is not examined; these cases are about how the client judges the server.
awaitable<void> scram_script(tcp::socket s, Forgery forgery, std::shared_ptr<std::string> mechanism) {
  co_await read_untyped(s);
  // Each name ends in a zero byte and one more ends the list, so the lengths are 18 + 2 = 20, 6 +
  // 1 + 5 + 2 = 14 and 18 + 1 + 13 + 2 = 34. Without them the literal would be cut at its first
  // zero.
  std::string offered = forgery == Forgery::OnlyPlus      ? std::string("SCRAM-SHA-256-PLUS\0\0", 20)
                        : forgery == Forgery::Unsupported ? std::string("GSSAPI\0OTHER\0\0", 14)
                                                          : std::string("SCRAM-SHA-256-PLUS\0SCRAM-SHA-256\0\0", 34);
  co_await send(s, auth(10, offered));
  auto first_message = co_await read_typed(s);
  std::string initial = first_message.second;
  auto nul = initial.find('\0');
  *mechanism = initial.substr(0, nul);
  // After the mechanism name come its zero byte and a four-byte length, hence 5: for
  // "SCRAM-SHA-256" the zero is at 13 and the client-first-message starts at 18.
  std::string client_first = initial.substr(nul + 5);
  std::string bare = client_first.substr(3);  // after "n,,"
  // The first ",r=" has to be the separator, since a comma in the user name is escaped as "=2C".
  std::string nonce = bare.substr(bare.find(",r=") + 3);
  if (forgery == Forgery::ErrorInsteadOfContinue) {
    std::string error = error_response({{'S', "FATAL"}, {'M', "no"}});
    co_await send(s, error);
    co_await drain(s);
    co_return;
  }
  std::string salt = "NaCl-salt";
  std::string server_nonce = (forgery == Forgery::WrongNonce ? std::string("other") : nonce) + "SERVERPART";
  std::string iterations = forgery == Forgery::HugeIterations ? "30000" : "4096";
  std::string server_first = "r=" + server_nonce + ",s=" + runtime::base64_encode(salt) +
                             (forgery == Forgery::NoIterations ? "" : ",i=" + iterations);
  co_await send(s, auth(11, server_first));
  auto final_message = co_await read_typed(s);
  std::string client_final = final_message.second;
  if (forgery == Forgery::ErrorInsteadOfFinal) {
    std::string error = error_response({{'S', "FATAL"}, {'C', "28P01"}});
    co_await send(s, error);
    co_await drain(s);
    co_return;
  }
  unsigned char salted[32];
  PKCS5_PBKDF2_HMAC("pencil", 6, reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    std::stoi(iterations), EVP_sha256(), 32, salted);
  std::string key(reinterpret_cast<char*>(salted), 32);
  std::string without_proof = client_final.substr(0, client_final.find(",p="));
  // The signed text joins the bare client-first-message, the server-first-message and the
  // client-final-message up to ",p=" with commas. One differing byte changes the signature, so
  // each part is used exactly as it was sent.
  std::string auth_message = bare + "," + server_first + "," + without_proof;
  std::string signature = hmac256(hmac256(key, "Server Key"), auth_message);
  // Flipping one bit keeps the signature at 32 bytes and its Base64 well formed, so only the
  // comparison can reject it.
  if (forgery == Forgery::WrongSignature) signature[0] ^= 1;
  std::string server_final = forgery == Forgery::EAttribute ? "e=invalid-proof" : "v=" + runtime::base64_encode(signature);
  // Authentication success and readiness follow in the same write even after a bad signature, so
  // those cases pass only if the client stops at the failed check and does not let the later
  // auth_ok override it.
  std::string reply = auth(12, server_final) + auth_ok() + ready();
  co_await send(s, reply);
  co_await drain(s);
}

TEST(PgsqFake, ScramExchanges) {
  struct Case {
    Forgery forgery;
    const char* error;  // nullptr: authenticates
  } cases[] = {
      {Forgery::None, nullptr},
      {Forgery::OnlyPlus, nullptr},
      {Forgery::HugeIterations, nullptr},  // derived on the blocking pool
      {Forgery::WrongSignature, "Message error: verification failed: MAC tag mismatch"},
      {Forgery::EAttribute, "Message error: verification failed: MAC tag mismatch"},
      {Forgery::WrongNonce, "Message error: the server nonce does not extend the client nonce"},
      {Forgery::NoIterations, "Message error: invalid SCRAM iteration count"},
      {Forgery::Unsupported, "Message error: unsupported SASL authentication mechanisms 'GSSAPI, OTHER'"},
      {Forgery::ErrorInsteadOfFinal, "Severity: FATAL, Code: 28P01"},
  };
  for (const auto& c : cases) {
    auto mechanism = std::make_shared<std::string>();
    Forgery f = c.forgery;
    FakeServer server([f, mechanism](tcp::socket s) { return scram_script(std::move(s), f, mechanism); });
    auto config = fake_config(server);
    config.blocking_pool = &test_runtime().blocking_pool();
    auto client = run(pgsq_connect(config));
    if (!c.error) {
      EXPECT_TRUE(client) << client.error().message();
      // Holds for OnlyPlus too: the client names the plain mechanism even when the list offers
      // just the PLUS one.
      EXPECT_EQ(*mechanism, "SCRAM-SHA-256");
    } else {
      ASSERT_FALSE(client) << c.error;
      EXPECT_EQ(client.error().message(), c.error);
    }
  }
  // An error sent before the server-first-message is reported as an unexpected message, whereas
  // one sent in place of the final message comes out as the server's own error. Only the start of
  // the text is compared.
  auto mechanism = std::make_shared<std::string>();
  FakeServer server([mechanism](tcp::socket s) { return scram_script(std::move(s), Forgery::ErrorInsteadOfContinue, mechanism); });
  auto client = connect(server);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().message().rfind("Message error: expected 'SASLContinue' but received 'ErrorResponse", 0), 0u)
      << client.error().message();
}

// ---- hostile servers: time limits, cell lengths, column names ----

awaitable<void> silent_after_startup(tcp::socket s) {
  co_await read_untyped(s);
  co_await drain(s);  // never answers; the client's limit ends the connection
}

// Does the same as silent_after_startup; the mode tells them apart, since with Required the packet
// read here is the SSL request.
awaitable<void> silent_after_ssl_request(tcp::socket s) {
  co_await read_untyped(s);
  co_await drain(s);
}

awaitable<void> notices_forever(tcp::socket s) {
  co_await read_untyped(s);
  co_await send(s, auth_ok());
  // Bytes keep arriving, so a limit that restarted with each message would not fire; the case
  // passes only if it covers the whole step.
  for (;;) {
    boost::system::error_code ec;
    // Named so that the bytes outlive the suspended write, as asio::buffer only points at them.
    auto bytes = notice("still starting");
    co_await asio::async_write(s, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
}

TEST(PgsqFake, EachConnectStepHasItsLimit) {
  struct Case {
    Script script;
    PostgresTlsMode mode;
    const char* error;
  } cases[] = {
      {[](tcp::socket s) { return silent_after_startup(std::move(s)); }, PostgresTlsMode::Disabled,
       "IO error: the server did not complete the start-up and authentication within 300 ms"},
      {[](tcp::socket s) { return notices_forever(std::move(s)); }, PostgresTlsMode::Disabled,
       "IO error: the server did not complete the start-up and authentication within 300 ms"},
      {[](tcp::socket s) { return silent_after_ssl_request(std::move(s)); }, PostgresTlsMode::Required,
       "IO error: the server did not complete the TLS negotiation within 300 ms"},
  };
  for (auto& c : cases) {
    FakeServer server(c.script);
    PgsqConfig config = fake_config(server, c.mode);
    config.connect_step_limit = std::chrono::milliseconds(300);
    auto client = run(pgsq_connect(std::move(config)));
    ASSERT_FALSE(client) << c.error;
    EXPECT_EQ(client.error().message(), c.error);
  }
}

TEST(PgsqFake, CellLengthsBelowMinusOneAreProtocolErrors) {
  struct Case {
    std::int32_t length;
    const char* error;  // nullptr: a NULL cell
  } cases[] = {
      {-1, nullptr},
      {-2, "pgwire error: DataRow value length -2 is invalid"},
      {std::numeric_limits<std::int32_t>::min(), "pgwire error: DataRow value length -2147483648 is invalid"},
  };
  for (const auto& c : cases) {
    // One value whose length word is c.length, with no bytes after it. Only -1 means NULL; -2 and
    // the smallest 32-bit value must fail and not pass for NULL.
    std::string reply = row_description({{"a", 25}}) + frame('D', be16(1) + be32(c.length)) +
                        command_complete("SELECT 1") + ready();
    FakeServer server([reply](tcp::socket s) { return query_script(std::move(s), reply); });
    auto client = connect(server);
    ASSERT_TRUE(client) << client.error().message();
    auto rows = run(execute_simple_query(*client, "SELECT"));
    if (!c.error) {
      ASSERT_TRUE(rows) << rows.error().message();
      EXPECT_TRUE(std::get<RawRowSet>((*rows)[0]).rows.at(0).is_null(0));
    } else {
      ASSERT_FALSE(rows);
      EXPECT_EQ(rows.error().message(), c.error);
    }
  }
}

TEST(PgsqFake, ColumnNamesThatAreNotUtf8AreReplaced) {
  std::string reply = row_description({{"ok", 25}, {"bad\xFF" "name", 25}, {"\xE2\x82", 25}}) +
                      data_row({"1", "2", "3"}) + command_complete("SELECT 1") + ready();
  FakeServer server([reply](tcp::socket s) { return query_script(std::move(s), reply); });
  auto client = connect(server);
  ASSERT_TRUE(client) << client.error().message();
  auto rows = run(execute_simple_query(*client, "SELECT"));
  ASSERT_TRUE(rows) << rows.error().message();
  const auto& columns = std::get<RawRowSet>((*rows)[0]).columns;
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].name, "ok");
  EXPECT_EQ(columns[1].name, "bad\xEF\xBF\xBDname");
  // E2 82 is a three-byte sequence cut short, and its two bytes give one replacement character,
  // U+FFFD, not two.
  EXPECT_EQ(columns[2].name, "\xEF\xBF\xBD");
}
