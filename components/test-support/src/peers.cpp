/*
 * Reads the environment and files that tell tests about their peer services, and makes scratch
 * directories that vanish with their object.
 */
#include <test_support/peers.hpp>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace velmorine::test_support {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset, so peer_file then falls back to the current
  // directory.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

bool peers_required() { return env("VELMORINE_REQUIRE_PEERS") == std::optional<std::string>("1"); }

std::string peer_file(const char* folder_var, const std::string& name) {
  std::ifstream in(env(folder_var).value_or(".") + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    auto p = std::filesystem::temp_directory_path() / ("velmorine-test-" + std::to_string(rd()));
    // create_directory returns false when the name already exists, so the loop draws another
    // number and never adopts, and later deletes, a directory it did not make.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velmorine::test_support
