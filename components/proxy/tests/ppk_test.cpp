// PuTTY key files: the Argon2 settings a file asks for are bounded before
// anything is computed, so a hostile file cannot make a connect spend
// gigabytes or minutes.
#include "keys.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace velmorine::proxy::detail {
namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The test key (8 MiB, 8 passes, 1 lane) asking for other settings.
std::string with_settings(const std::string& memory, const std::string& passes, const std::string& lanes) {
  std::string text = file_text(std::string(VELMORINE_TEST_DATA) + "/ppk_ecdsa_v3_enc.ppk");
  text = std::regex_replace(text, std::regex("Argon2-Memory: \\d+"), "Argon2-Memory: " + memory);
  text = std::regex_replace(text, std::regex("Argon2-Passes: \\d+"), "Argon2-Passes: " + passes);
  return std::regex_replace(text, std::regex("Argon2-Parallelism: \\d+"), "Argon2-Parallelism: " + lanes);
}

TEST(PpkKeyFile, Argon2SettingsAreBoundedBeforeTheyAreComputed) {
  struct Case {
    const char* memory;
    const char* passes;
    const char* lanes;
    const char* error;  // null: the key opens
  };
  const Case cases[] = {
      {"8192", "8", "1", nullptr},
      // Computed with other settings, the key does not match its MAC.
      {"16", "1", "1", "The key is corrupt (wrong passphrase?)"},
      {"1048576", "1000", "1", "Invalid parameters"},  // 1 GiB, 1,000 passes: many minutes
      {"1048576", "9", "1", "Invalid parameters"},     // past 8 GiB of memory times passes
      {"1048577", "1", "1", "Invalid parameters"},     // past 1 GiB
      {"8", "1001", "1", "Invalid parameters"},
      {"8192", "1", "65", "Invalid parameters"},
      {"8192", "1", "0", "Invalid parameters"},
      {"4294967304", "1", "1", "Invalid parameters"},  // does not wrap around to 8 KiB
  };
  for (const auto& c : cases) {
    auto key = ppk_to_openssh(with_settings(c.memory, c.passes, c.lanes), std::string("velmorine-test"));
    if (!c.error) {
      ASSERT_TRUE(key) << c.memory << ": " << key.error();
      EXPECT_TRUE(key->starts_with("-----BEGIN OPENSSH PRIVATE KEY-----"));
    } else {
      ASSERT_FALSE(key) << c.memory << "/" << c.passes << "/" << c.lanes;
      EXPECT_EQ(key.error(), c.error) << c.memory << "/" << c.passes << "/" << c.lanes;
    }
  }
}

}  // namespace
}  // namespace velmorine::proxy::detail
