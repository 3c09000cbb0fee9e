// Where the login record puts an integrated login's first security token:
// after the texts, its length in the short field, or in the long one alone
// when it does not fit.
#include "messages.hpp"

#include <gtest/gtest.h>

namespace velmorine::tds {
namespace {

std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

TEST(Login7, CarriesTheSecurityTokenOfAnIntegratedLogin) {
  struct Case {
    const char* what;
    std::size_t token_size;
    std::uint32_t short_length, long_length;
  };
  const Case cases[] = {{"a Kerberos-sized token", 1500, 1500, 0}, {"a token of 64 KiB or more", 70000, 0xFFFF, 70000}};
  for (const auto& c : cases) {
    ClientConfig config;
    config.auth = IntegratedLogin{};
    std::string token(c.token_size, '\0');
    for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<char>(i * 7);
    const std::string record = login7_request(config, token);
    EXPECT_EQ(le(record, 0, 4), record.size()) << c.what;
    EXPECT_TRUE(record[25] & 0x80) << c.what << ": integrated security is flagged";
    EXPECT_EQ(le(record, 42, 2), 0u) << c.what << ": no user name";
    EXPECT_EQ(le(record, 46, 2), 0u) << c.what << ": no password";
    const std::uint32_t at = le(record, 78, 2);
    EXPECT_EQ(le(record, 80, 2), c.short_length) << c.what;
    EXPECT_EQ(le(record, 90, 4), c.long_length) << c.what;
    EXPECT_EQ(record.substr(at, token.size()), token) << c.what;
    EXPECT_EQ(at + token.size(), record.size()) << c.what;
  }
}

}  // namespace
}  // namespace velmorine::tds
