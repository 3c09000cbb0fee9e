/*
 * Tests the key derivation, the settings check and the whole handshake against a scripted server.
 * The script holds all the server's bytes from the start, so the client is judged afterwards by
 * the error it returned and the bytes it wrote. Its nonce is random, so the expected proof is
 * recomputed from the nonce found in those written bytes.
 */
#include <korvanta/encoding.hpp>
#include <korvanta/handshake.hpp>
#include <runtime/hex.hpp>

#include "support/memory_stream.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace velmorine::korvanta {
namespace {

using testing::run;
using testing::script;

std::string hex(std::span<const std::uint8_t> b) { return runtime::hex_encode(b); }

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Argon2id, ReferenceVector) {
  // From the Argon2 reference implementation's test vectors: Argon2id,
  // version 0x13, t=2, m=65536 KiB, p=1, "password", "somesalt".
  auto key = argon2id_key(bytes_of("password"), bytes_of("somesalt"), {65536, 2, 1});
  ASSERT_TRUE(key);
  EXPECT_EQ(hex(key->view()), "09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7");
}

TEST(Argon2id, TheBlockingPoolGivesTheSameKey) {
  asio::io_context io;
  asio::thread_pool pool(1);
  std::array<std::uint8_t, 32> salt{};
  salt.fill(7);
  // Both paths get the same salt and light settings, 64 KiB with one pass and one lane, so the
  // keys may differ only if the pooled path changes the password or loses something on the way.
  auto inline_key = argon2id_key(bytes_of(" pw "), salt, {64, 1, 1});
  auto pooled = run(io, derive_password_key(&pool, " pw ", salt, {64, 1, 1}));
  ASSERT_TRUE(inline_key && pooled);
  EXPECT_EQ(hex(inline_key->view()), hex(pooled->view()));
  // Spaces belong to the password.
  auto trimmed = argon2id_key(bytes_of("pw"), salt, {64, 1, 1});
  EXPECT_NE(hex(trimmed->view()), hex(inline_key->view()));
}

TEST(Argon2Settings, LimitsThenBounds) {
  constexpr auto most = std::numeric_limits<std::uint32_t>::max();
  // With each bound at its maximum only Argon2's own limits can refuse, while ours holds the
  // default bounds.
  const Argon2Bounds none{most, most, most, std::numeric_limits<std::uint64_t>::max()};
  const Argon2Bounds ours;
  struct Case {
    Argon2Settings s;
    Argon2Bounds b;
    const char* error;
  };
  // Two lanes need 16 units of memory, so 15 fails on memory while 16 goes on to the time check.
  // Under the default bounds 1048576 with 9 passes is refused for its product alone, since both
  // numbers fit their own bounds, and 65 lanes are refused for the lane count alone.
  const Case cases[] = {
      {{8, 1, 1}, none, nullptr},
      {{7, 1, 1}, none, "Argon2 Error: memory cost is too small"},
      {{15, 1, 2}, none, "Argon2 Error: memory cost is too small"},
      {{16, 0, 2}, none, "Argon2 Error: time cost is too small"},
      {{8, 1, 0}, none, "Argon2 Error: not enough threads"},
      {{8u * 16777216u, 1, 16777216}, none, "Argon2 Error: too many threads"},
      // Light settings are the server's own business; more than a desktop
      // should spend on one connect is refused.
      {{8, 1, 1}, ours, nullptr},
      {{19 * 1024, 2, 1}, ours, nullptr},
      {{1024 * 1024, 8, 64}, ours, nullptr},
      {{8 * 1024, 1000, 1}, ours, nullptr},
      {{1024 * 1024 + 1, 1, 1}, ours, "Invalid Argon2 Params"},
      {{8, 1001, 1}, ours, "Invalid Argon2 Params"},
      {{1024 * 1024, 2, 65}, ours, "Invalid Argon2 Params"},
      {{1024 * 1024, 9, 1}, ours, "Invalid Argon2 Params"},
      {{1024 * 1024, 1000, 1}, ours, "Invalid Argon2 Params"},
  };
  for (const auto& c : cases) {
    auto r = check_argon2_settings(c.s, c.b);
    if (!c.error) {
      EXPECT_TRUE(r) << c.s.memory_cost;
    } else {
      ASSERT_FALSE(r) << c.s.memory_cost;
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

// Holds a reference to the script, so the bytes the client wrote can still be examined after the
// run.
struct Outcome {
  Result<bool, KorvantaError> client;  // the client itself goes with its io_context
  std::shared_ptr<testing::Script> script;
};

// Lets the client go inside the coroutine, while its io_context still exists, and passes on only
// success or the error.
awaitable<Result<bool, KorvantaError>> handshake_only(net::Stream stream, HandshakeOptions options) {
  auto r = co_await korvanta_handshake(std::move(stream), std::move(options));
  if (!r) co_return fail(std::move(r.error()));
  co_return true;
}

Outcome handshake(std::vector<std::uint8_t> server, HandshakeOptions options = {}) {
  asio::io_context io;
  auto s = script(std::move(server));
  net::Stream stream(std::make_unique<testing::MemoryStream>(io.get_executor(), s));
  auto r = run(io, handshake_only(std::move(stream), std::move(options)));
  return {std::move(r), s};
}

// Builds the server's opening: version 1.0, a nonce of sixteen AB bytes, then the given varints,
// read as memory, time and parallelism in that order. Status replies to the proof and the open
// request are left for the test to append.
std::vector<std::uint8_t> challenge(std::vector<std::uint8_t> varints) {
  std::vector<std::uint8_t> b{1, 0};
  b.insert(b.end(), 16, 0xAB);
  b.insert(b.end(), varints.begin(), varints.end());
  return b;
}

TEST(Handshake, GreetingAndChallengeFailures) {
  struct Case {
    std::vector<std::uint8_t> server;
    const char* error;
    std::size_t sent;  // bytes the client wrote
  };
  Bytes huge_memory{1, 0};
  huge_memory.insert(huge_memory.end(), 16, 0);
  // 2^32 is the first value too large for a 32-bit setting. It is refused as soon as it is read,
  // so the 02 after it is never reached.
  append_varint(huge_memory, std::uint64_t{1} << 32);
  huge_memory.push_back(0x02);
  // A missing or unsupported version leaves nothing written, because the client nonce goes out
  // only after that check. The other failures come between the nonce and the proof, hence 16
  // bytes. Version 1.7 itself is accepted, and that case fails because ten bytes fall short of a
  // 16-byte nonce.
  const Case cases[] = {
      {{2, 0}, "Unsupported Version: Version { major: 2, minor: 0 }", 0},
      {{}, "IO Error: unexpected end of file", 0},
      {{1, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "IO Error: early eof", 16},
      {huge_memory, "Invalid Argon2 Params", 16},
      {challenge({0x07, 0x01, 0x01}), "Argon2 Error: memory cost is too small", 16},
      {challenge({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), "Varint Error", 16},
      // 1 GiB and 1 KiB: past the ceiling, refused before any work.
      {challenge({0x81, 0x80, 0x40, 0x01, 0x01}), "Invalid Argon2 Params", 16},
  };
  for (const auto& c : cases) {
    auto o = handshake(c.server);
    ASSERT_FALSE(o.client) << c.error;
    EXPECT_EQ(o.client.error().message(), c.error);
    EXPECT_EQ(o.script->written.size(), c.sent) << c.error;
  }
}

TEST(Handshake, AnyMinorVersionAndTheOpenRequestBytes) {
  for (std::uint8_t minor : {0, 7, 255}) {
    auto server = challenge({0x40, 0x01, 0x01});  // 64 KiB, 1 pass, 1 lane
    server[1] = minor;
    server.push_back(0x00);  // proof accepted
    server.push_back(0x00);  // database opened
    HandshakeOptions options;
    options.path = "a.db";
    options.open_flags = open_flags_readonly;
    options.password = "pw";
        auto o = handshake(server, options);
    ASSERT_TRUE(o.client) << o.client.error().message();
    const auto& w = o.script->written;
    // The nonce takes 16 bytes, the proof 32 and the open request 9: one length byte, four for the
    // path and four for the flags.
    ASSERT_EQ(w.size(), 16u + 32u + 9u);
    EXPECT_EQ(std::vector<std::uint8_t>(w.end() - 9, w.end()),
              (std::vector<std::uint8_t>{0x04, 0x61, 0x2E, 0x64, 0x62, 0x00, 0x00, 0x80, 0x41}));
    // The proof is Argon2id over the password, salted with both nonces.
    std::vector<std::uint8_t> salt(w.begin(), w.begin() + 16);
    salt.insert(salt.end(), 16, 0xAB);
    auto key = argon2id_key(bytes_of("pw"), salt, {64, 1, 1});
    EXPECT_EQ(hex(std::span(w.data() + 16, 32)), hex(key->view()));
  }
}

// The refusal ends the exchange after the nonce and the proof, 16 + 32 bytes, so the database path
// is not sent to a server that turned the password down.
TEST(Handshake, WrongPasswordSendsNoOpenRequest) {
  auto server = challenge({0x40, 0x01, 0x01});
  server.push_back(0x01);
  Bytes refusal;
  append_text(refusal, "invalid password");
  server.insert(server.end(), refusal.begin(), refusal.end());
  HandshakeOptions options;
    auto o = handshake(server, options);
  ASSERT_FALSE(o.client);
  EXPECT_EQ(o.client.error().message(), "Response: invalid password");
  EXPECT_EQ(o.script->written.size(), 48u);
}

}  // namespace
}  // namespace velmorine::korvanta
