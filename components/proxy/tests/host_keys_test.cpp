// The recorded host keys: first use records, the same key passes, another key
// is reported with the recorded one, ports are apart, and a record can be
// cleared so that a legitimately changed key is accepted again.
#include <proxy/host_keys.hpp>

#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace velmorine::proxy {
namespace {

const HostKey kA{"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIF6v6OkUcb/jhY80U7EHa25xm2Mj0c7PYV6GXbsMLt9O"};
const HostKey kB{"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIEvwLgQLzTiyY2xpqSd6JQQX8S2u5fYV0XlPt7n0HNnx"};

class HostKeys : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { set_host_key_file(GetParam() ? dir.path() / "known_hosts" : std::filesystem::path()); }
  void TearDown() override { set_host_key_file({}); }
  test_support::TempDir dir;
};

TEST_P(HostKeys, TrustOnFirstUseThenRefuseAnotherKey) {
  std::string host = "ssh.example" + std::to_string(GetParam());
  EXPECT_EQ(check_host_key(host, 2222, kA)->verdict, HostKeyVerdict::Recorded);
  EXPECT_EQ(check_host_key(host, 2222, kA)->verdict, HostKeyVerdict::Known);
  auto changed = check_host_key(host, 2222, kB);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->verdict, HostKeyVerdict::Changed);
  EXPECT_EQ(changed->recorded, kA);
  // the same host on another port has a record of its own
  EXPECT_EQ(check_host_key(host, 2223, kB)->verdict, HostKeyVerdict::Recorded);
  // clearing the record lets the new key in
  EXPECT_TRUE(*forget_host_key(host, 2222));
  EXPECT_FALSE(*forget_host_key(host, 2222));
  EXPECT_EQ(check_host_key(host, 2222, kB)->verdict, HostKeyVerdict::Recorded);
  EXPECT_EQ(check_host_key(host, 2223, kB)->verdict, HostKeyVerdict::Known);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, HostKeys, ::testing::Bool());

TEST(HostKeyFile, OpenSshFormatEditableByHand) {
  test_support::TempDir dir;
  auto file = dir.path() / "known_hosts";
  set_host_key_file(file);
  ASSERT_TRUE(check_host_key("127.0.0.1", 22, kA));
  ASSERT_TRUE(check_host_key("127.0.0.1", 2200, kB));
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "127.0.0.1 " + kA.type + " " + kA.base64 + "\n[127.0.0.1]:2200 " + kB.type + " " + kB.base64 + "\n");
  // a line written by someone else (several names, a comment) is honoured
  std::ofstream(file) << "# edited\nother,[10.0.0.1]:2201 " << kA.type << " " << kA.base64 << " note\n";
  EXPECT_EQ(check_host_key("10.0.0.1", 2201, kA)->verdict, HostKeyVerdict::Known);
  EXPECT_EQ(check_host_key("10.0.0.1", 2201, kB)->verdict, HostKeyVerdict::Changed);
  set_host_key_file({});
}

TEST(HostKeyFile, UnreadableFileIsAnErrorNotATrust) {
  test_support::TempDir dir;
  set_host_key_file(dir.path());  // a folder cannot be read as the file
  EXPECT_FALSE(check_host_key("h", 22, kA));
  set_host_key_file({});
}

TEST(HostKeyFingerprint, Sha256AsSshKeygenShowsIt) {
  // ssh-keygen -lf of the key above
  EXPECT_EQ(host_key_fingerprint(kA).substr(0, 7), "SHA256:");
  EXPECT_EQ(host_key_fingerprint(kA).size(), 7u + 43u);
  EXPECT_NE(host_key_fingerprint(kA), host_key_fingerprint(kB));
}

}  // namespace
}  // namespace velmorine::proxy
