// The data folder after a start on the real local store: everything in it
// is its owner's alone, and the store key is a setting (key file or
// environment) whose default keeps stores sealed so far readable.
#include <app_services/store_services.hpp>

#include <app/data_dir.hpp>
#include <app/theme.hpp>
#include <app/window_state.hpp>
#include <client_store/config_key.hpp>
#include <client_store/operations.hpp>
#include <connection_config/read.hpp>
#include <platform_fake/fake_shell.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <sys/stat.h>

using namespace velmorine;
namespace fs = std::filesystem;

namespace {

const std::string sample_config = R"({"type":"SQLite","options":{"path":"a.db","readonly":false}})";

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The modes of everything in the folder, by name, with the folder's own as "".
std::map<std::string, mode_t> modes(const fs::path& dir) {
  std::map<std::string, mode_t> out{{"", mode_of(dir)}};
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = mode_of(e.path());
  return out;
}

struct DataFolder : ::testing::Test {
  test_support::TempDir temp;
  fs::path root = temp.path() / ".velmorine";
  runtime::Runtime rt{2, 2};
  mode_t old_umask = ::umask(022);

  ~DataFolder() override {
    ::umask(old_umask);
    ::unsetenv(client_store::store_key_variable);
  }

  // One start: the folder, the store, a saved connection, the theme and the
  // window geometry written as the application writes them.
  std::vector<app::ConnectionItem> start(bool save_something = true) {
    app::DataDir dir = app::open_data_dir(root);
    app_services::AppServices services(rt, dir);
    auto opened = runtime::block_on(rt.executor(), services.open_store(dir.local_store())).value();
    EXPECT_TRUE(opened) << (opened ? "" : opened.error());
    if (!opened) return {};
    if (save_something) {
      EXPECT_TRUE(runtime::block_on(rt.executor(), services.insert_connection("saved", sample_config)).value());
      platform_fake::FakeShell shell;
      EXPECT_TRUE(app::set_theme(shell, app::Theme::Dark, dir.theme_file()));
      app::WindowStateManager states(dir.window_state_file(), {});
      states.sync_window_state();
    }
    return runtime::block_on(rt.executor(), services.list_connections()).value().value();
  }
};

void expect_private(const std::map<std::string, mode_t>& seen) {
  for (const auto& [name, mode] : seen) {
    if (name.empty()) {
      EXPECT_EQ(mode, 0700u) << "the data folder";
    } else {
      EXPECT_EQ(mode & 077, 0u) << name << " " << std::oct << mode;
    }
  }
}

}  // namespace

TEST_F(DataFolder, AFirstStartLeavesEveryFileToItsOwner) {
  start();
  auto seen = modes(root);
  for (const char* name : {"data.db", ".store-key", ".theme", ".window-state"}) {
    ASSERT_TRUE(seen.count(name)) << name;
    EXPECT_EQ(seen[name], 0600u) << name;
  }
  expect_private(seen);
}

TEST_F(DataFolder, LooserModesLeftByAnEarlierStartAreTightened) {
  fs::create_directory(root);
  ::chmod(root.c_str(), 0755);
  for (const char* name : {"data.db", ".theme", "known_hosts"}) {
    std::ofstream(root / name) << "";
    ::chmod((root / name).c_str(), 0644);
  }
  fs::create_directory(root / "webview");
  ::chmod((root / "webview").c_str(), 0755);
  fs::create_symlink("/etc/hostname", root / "link");
  start(false);
  auto seen = modes(root);
  EXPECT_EQ(seen["data.db"], 0600u);
  EXPECT_EQ(seen[".theme"], 0600u);
  EXPECT_EQ(seen["known_hosts"], 0600u);
  EXPECT_EQ(seen["webview"], 0700u);
  seen.erase("link");  // a link is left alone, and what it points at too
  expect_private(seen);
}

TEST_F(DataFolder, AStoreSealedWithTheBuiltInKeyStillOpens) {
  // A store written before the key was a setting: no key file beside it.
  fs::create_directory(root);
  {
    auto old = client_store::open_client_store((root / "data.db").string()).value();
    auto config = connection_config::connection_config_from_json(sample_config).value();
    ASSERT_TRUE(runtime::block_on(rt.executor(), client_store::insert_connection(old, "old", config)).value());
  }
  auto listed = start(false);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "old");
  const auto builtin = client_store::default_config_key();
  EXPECT_EQ(file_text(root / ".store-key"), std::string(builtin.begin(), builtin.end()));
  EXPECT_EQ(mode_of(root / ".store-key"), 0600u);
}

TEST_F(DataFolder, AnotherKeyInTheKeyFileOrTheEnvironmentIsUsed) {
  start();  // sealed with the built-in key
  const std::string other = "0123456789abcdef0123456789ABCDEF";
  std::ofstream(root / ".store-key", std::ios::trunc) << other << "\n";
  auto listed = start(false);
  EXPECT_TRUE(listed.empty()) << "a configuration sealed with another key is not readable";
  start();  // saved again, now under the key file's key
  client_store::ConfigKey key{};
  std::copy(other.begin(), other.end(), key.begin());
  auto direct = client_store::open_client_store((root / "data.db").string(), {.config_key = key}).value();
  auto sealed = runtime::block_on(rt.executor(), client_store::list_connections(direct)).value().value();
  ASSERT_EQ(sealed.size(), 1u);

  // The environment goes before the file.
  const auto builtin = client_store::default_config_key();
  ::setenv(client_store::store_key_variable, std::string(builtin.begin(), builtin.end()).c_str(), 1);
  ASSERT_EQ(start(false).size(), 1u);
  ::setenv(client_store::store_key_variable, "too short", 1);
  app::DataDir dir = app::open_data_dir(root);
  app_services::AppServices services(rt, dir);
  auto opened = runtime::block_on(rt.executor(), services.open_store(dir.local_store())).value();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Local data IO: the store key in VELMORINE_STORE_KEY must be 32 bytes long, not 9");
}
