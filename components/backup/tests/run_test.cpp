// The port text of a forward's target.
#include <backup/run.hpp>

#include <gtest/gtest.h>

using namespace velmorine::backup;

TEST(BackupForwardPort, AcceptedAndRefusedTexts) {
  // A leading plus sign and leading zeros are accepted, and 0 counts as a port.
  EXPECT_EQ(parse_forward_port("5432"), 5432);
  EXPECT_EQ(parse_forward_port("+5432"), 5432);
  EXPECT_EQ(parse_forward_port("05432"), 5432);
  EXPECT_EQ(parse_forward_port("0"), 0);
  EXPECT_EQ(parse_forward_port("65535"), 65535);
  // 65536 is one past the 16-bit range. Spaces, signs without digits and trailing characters are
  // refused, not skipped.
  for (const char* text : {"", "+", "-", "-1", " 5432", "5432 ", "54a2", "65536", "++1", "99999999999"})
    EXPECT_FALSE(parse_forward_port(text)) << text;
}
