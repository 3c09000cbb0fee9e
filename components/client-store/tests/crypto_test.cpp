// The stored form of a configuration: tampering anywhere, wrong keys, the
// 27/28-byte edges and both JSON forms of the plaintext.
#include <client_store/crypto.hpp>
#include <connection_config/read.hpp>
#include <connection_config/write.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::client_store;

namespace {

// Kept in the very form the writer produces, without spaces: the round trip below derives the
// expected sealed size from the length of this text.
const char* const kSqlite = R"({"type":"SQLite","options":{"path":"a.db","readonly":false,"initial":null}})";

connection_config::ConnectionConfig sample() { return *connection_config::connection_config_from_json(kSqlite); }

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Differs from the default key in a single bit, the smallest change that must already make a value
// unreadable.
ConfigKey other_key() {
  ConfigKey k = default_config_key();
  k[0] ^= 1;
  return k;
}

}  // namespace

TEST(Crypto, RoundTripWithFreshNonces) {
  const auto key = default_config_key();
  auto a = encrypt_connection_config(sample(), key);
  auto b = encrypt_connection_config(sample(), key);
  ASSERT_TRUE(a && b);
  // Sealing adds 28 bytes, nonce and tag together, and leaves the length of the text itself
  // unchanged.
  EXPECT_EQ(a->size(), std::string_view(kSqlite).size() + 28);
  EXPECT_EQ(a->size(), b->size());
  // Same configuration and same key, so only a new nonce for each call can make the two results
  // differ.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*decrypt_connection_config(*a, key), sample());
  EXPECT_EQ(*decrypt_connection_config(*b, key), sample());
}

TEST(Crypto, EveryTamperedByteIsRefused) {
  const auto key = default_config_key();
  auto sealed = *encrypt_connection_config(sample(), key);
  for (std::size_t i = 0; i < sealed.size(); ++i) {  // ciphertext, tag and nonce alike
    auto copy = sealed;
    // Flips one bit in a fresh copy, so each pass has exactly one damaged byte and an earlier flip
    // cannot cause the refusal.
    copy[i] ^= 0x40;
    auto r = decrypt_connection_config(copy, key);
    ASSERT_FALSE(r) << i;
    EXPECT_EQ(r.error().message(), "Decrypt failed") << i;
  }
}

TEST(Crypto, AnotherKeyIsRefused) {
  auto sealed = *encrypt_connection_config(sample(), default_config_key());
  auto r = decrypt_connection_config(sealed, other_key());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CryptoError::Kind::Decrypt);
}

TEST(Crypto, ShortValuesAndTheEmptyText) {
  const auto key = default_config_key();
  // One byte short of the 28 that even an empty text takes. The message differs from that of a
  // failed decryption, so length is told apart from tampering.
  std::vector<std::uint8_t> short27(27, 0);
  EXPECT_EQ(decrypt_connection_config(short27, key).error().message(), "Invalid encrypted data");
  EXPECT_EQ(decrypt_connection_config({}, key).error().message(), "Invalid encrypted data");
  // Exactly 28 bytes is the lower edge: it opens properly to an empty text, and only reading that
  // text as JSON fails, hence the Json kind instead of Decrypt.
  auto empty = *seal({}, key);
  ASSERT_EQ(empty.size(), 28u);
  EXPECT_TRUE(open_sealed(empty, key)->empty());
  auto r = decrypt_connection_config(empty, key);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CryptoError::Kind::Json);
  EXPECT_EQ(r.error().message().rfind("JSON: ", 0), 0u);
}

TEST(Crypto, BothPlaintextFormsRead) {
  const auto key = default_config_key();
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"options":{"path":"a.db","readonly":false,"initial":null},"type":"SQLite"})", true},
      {R"(["SQLite",{"path":"a.db","readonly":false,"initial":null}])", true},
      {R"( {"type":"SQLite","extra":[1,2],"options":{"path":"a.db","readonly":false,"initial":null}} )", true},
      {R"({"type":"SQLite","type":"SQLite","options":{"path":"a.db","readonly":false,"initial":null}})", false},
      {R"({"type":"SQLite"})", false},
      {R"({"type":"SQLite","options":{"path":"a.db","readonly":false,"initial":null}}x)", false},
      {R"(["SQLite"])", false},
      {R"({"type":"NoSuchKind","options":{}})", false},
  };
  for (const auto& c : cases) {
    // Sealing the raw text goes round the configuration writer, so forms it would not produce
    // still reach the reader. Key order, unknown keys and outer spaces are accepted; a repeated
    // key, a missing part or trailing text is not.
    auto sealed = *seal(bytes(c.text), key);
    auto r = decrypt_connection_config(sealed, key);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (c.ok) { EXPECT_EQ(*r, sample()) << c.text; }
    else EXPECT_EQ(r.error().kind, CryptoError::Kind::Json) << c.text;
  }
}
