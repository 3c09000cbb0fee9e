// SCRAM-SHA-256 and MD5 computations, SASLprep and Base64.
#include <runtime/base64.hpp>
#include "saslprep.hpp"
#include "scram.hpp"

#include <gtest/gtest.h>

using namespace velmorine::pgsq;

// RFC 7677, section 3.
TEST(Scram, Rfc7677Example) {
  auto c = ScramClient::start("user", "rOprNGfwEbeRWgbNEkqO");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->client_first_message(), "n,,n=user,r=rOprNGfwEbeRWgbNEkqO");
  auto first = c->read_server_first("r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->iterations, 4096u);
  auto final_message = c->client_final_message(*first, scram_salted_password("pencil", first->salt, first->iterations));
  ASSERT_TRUE(final_message);
  // "biws" is the Base64 form of "n,,", the header that opened the first message.
  EXPECT_EQ(*final_message,
            "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
  EXPECT_TRUE(c->verify_server_final("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="));

  // A wrong signature, an error attribute, a value of 3 bytes instead of 32 and an unknown
  // attribute share one message. Text that is not Base64 at all is told apart below as a decoding
  // error.
  for (const char* bad : {"v=7rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=", "e=invalid-proof", "v=AAAA",
                          "x=1"}) {
    auto v = c->verify_server_final(bad);
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().message(), "Message error: verification failed: MAC tag mismatch") << bad;
  }
  EXPECT_EQ(c->verify_server_final("v=***").error().message(), "Base64 error: verifier");
  EXPECT_EQ(c->verify_server_final("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=,").error().kind,
            PgsqError::Kind::Message);
}

TEST(Scram, UserNameIsPreparedAndEscaped) {
  // Commas and equals signs have a meaning in SCRAM messages, so in a name they are sent as =2C
  // and =3D: "a,b=c" becomes "a=2Cb=3Dc".
  struct Case {
    std::string user, bare;
  } cases[] = {
      {"plain", "n=plain,r=N"},
      {"a,b=c", "n=a=2Cb=3Dc,r=N"},
      {"I\xC2\xAD" "X", "n=IX,r=N"},           // soft hyphen maps to nothing
      {"\xE2\x85\xA8", "n=IX,r=N"},           // NFKC
      {"a\xE2\x80\x83" "b", "n=a b,r=N"},      // em space maps to space
  };
  for (const auto& c : cases) {
    auto s = ScramClient::start(c.user, "N");
    ASSERT_TRUE(s) << c.user;
    EXPECT_EQ(s->client_first_message_bare(), c.bare);
  }
  auto prohibited = ScramClient::start("a\xE2\x80\x8E\x07\xC3\xA9", "N");
  ASSERT_FALSE(prohibited);
  EXPECT_EQ(prohibited.error().kind, PgsqError::Kind::Saslprep);
  // An Arabic letter next to a Latin one mixes writing directions, which SASLprep forbids.
  EXPECT_EQ(ScramClient::start("\xD8\xA7" "a", "N").error().message(), "saslprep error: prohibited bidirectional text");
  EXPECT_EQ(ScramClient::start("x\xC3\xA9\x07", "N").error().message(), "saslprep error: prohibited character `\x07`");
}

TEST(Scram, ServerFirstRefusals) {
  // The client nonce is "N", so "Nsrv" extends it and "Xsrv" does not. 4294967296 no longer fits
  // 32 bits and counts as invalid, whereas 4294967295 fits and is refused by the limit. The UTF-8
  // index counts within the part the error names: the bad byte is at 1 in the nonce value, but at
  // 7 + 11 + 7 + 2 = 27 in the whole message.
  struct Case {
    const char* message;
    const char* error;
  } cases[] = {
      {"r=Nsrv,s=c2FsdA==", "Message error: invalid SCRAM iteration count"},
      {"r=Nsrv,s=c2FsdA==,i=0", "Message error: invalid SCRAM iteration count"},
      {"r=Nsrv,s=c2FsdA==,i=x1", "Message error: invalid SCRAM iteration count"},
      {"r=Nsrv,s=c2FsdA==,i=4294967296", "Message error: invalid SCRAM iteration count"},
      {"r=Nsrv,s=c2FsdA==,i=10000001",
       "Message error: the server asks for 10000001 SCRAM iterations, more than the limit of 10000000"},
      {"r=Nsrv,s=c2FsdA==,i=4294967295",
       "Message error: the server asks for 4294967295 SCRAM iterations, more than the limit of 10000000"},
      {"r=Nsrv,s=c2FsdA=,i=4096", "Base64 error: salt"},
      {"r=Nsrv,s=c2FsdB==,i=4096", "Base64 error: salt"},  // non-canonical trailing bits
      {"r=Nsrv,,s=c2FsdA==,i=4096", "Message error: malformed SCRAM server-first-message"},
      {"r=Nsrv,s=c2FsdA==,i=4096,", "Message error: malformed SCRAM server-first-message"},
      {"r", "Message error: malformed SCRAM server-first-message"},
      {"r=Xsrv,s=c2FsdA==,i=4096", "Message error: the server nonce does not extend the client nonce"},
      {"r=N\xFF,s=c2FsdA==,i=4096", "UTF-8 error: 'nonce' invalid utf-8 sequence at index 1"},
      {"r=Nsrv,s=c2FsdA==,i=4096,x=\xC3", "UTF-8 error: 'message' invalid utf-8 sequence at index 27"},
  };
  for (const auto& c : cases) {
    auto s = ScramClient::start("u", "N");
    auto r = s->read_server_first(c.message);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.error) << c.message;
  }
  auto s = ScramClient::start("u", "N");
  // A leading plus sign is accepted, and an unknown attribute such as z is skipped.
  auto plus = s->read_server_first("r=Nsrv,s=c2FsdA==,i=+4097,i=+4098,z=ignored");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->iterations, 4098u);  // the last attribute wins
  EXPECT_EQ(plus->salt, "salt");
}

TEST(Scram, PasswordPreparationFallsBackToRawBytes) {
  EXPECT_EQ(saslprep_password("pencil"), "pencil");
  EXPECT_EQ(saslprep_password("I\xC2\xAD" "X"), "IX");
  EXPECT_EQ(saslprep_password("\xC2\xAD"), "\xC2\xAD");             // nothing left: raw
  EXPECT_EQ(saslprep_password("caf\xC3\xA9\x07"), "caf\xC3\xA9\x07");  // prohibited: raw
  // saslprep itself reports the empty result as an error; saslprep_password answers the same input
  // with the raw bytes.
  EXPECT_EQ(saslprep("\xC2\xAD").error().message(), "saslprep error: empty string");
}

TEST(Scram, NonceShape) {
  // One draw would say little about a random value, so many are checked. A comma would end the
  // nonce early in the attribute list, which is why it is excluded from the printable range.
  for (int i = 0; i < 200; ++i) {
    auto n = make_scram_nonce();
    ASSERT_GE(n.size(), 64u);
    ASSERT_LE(n.size(), 127u);
    for (char c : n) ASSERT_TRUE(c >= '!' && c <= '~' && c != ',') << n;
  }
}

TEST(Md5, AnswerHashesPasswordThenUser) {
  // "md5" + md5(hex(md5("velmorine-test" "md5_user")) + 01 02 03 04), computed independently.
  EXPECT_EQ(md5_password_answer("md5_user", "velmorine-test", {1, 2, 3, 4}), "md4ddd6c25ec838fda2c8c51b1ff4e7e9ea");
  // With the arguments swapped the inner hash covers "pwuser" in one call and "userpw" in the
  // other, so equal answers would mean the order is lost.
  EXPECT_NE(md5_password_answer("user", "pw", {0, 0, 0, 0}), md5_password_answer("pw", "user", {0, 0, 0, 0}));
}

TEST(Base64, StrictRoundTrip) {
  // Lengths 0 to 6 reach each remainder modulo 3 at least twice, so encodings with no, one and two
  // padding characters all occur.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    auto e = velmorine::runtime::base64_encode(s);
    EXPECT_EQ(velmorine::runtime::base64_decode(e, velmorine::runtime::Base64Padding::Required), s);
  }
  EXPECT_EQ(velmorine::runtime::base64_encode("foobar"), "Zm9vYmFy");
  // "Zg==" is the one accepted encoding of "f": missing padding is refused, and so is "Zh==",
  // whose unused low bits are not zero.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v!mFy", "=Zg="})
    EXPECT_FALSE(velmorine::runtime::base64_decode(bad, velmorine::runtime::Base64Padding::Required)) << bad;
}
