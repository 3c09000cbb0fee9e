// Drivers that ship with the application: a shipped file whose digest matches
// loads without a request and without touching the data folder; one that
// differs is never loaded (the data folder's download stands in); a shipped
// folder or file that others may change is refused.
#include <dylib/manager.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/driver_endpoint.hpp>
#include <test_support/peers.hpp>

#include "driver_digests.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmorine;
namespace fs = std::filesystem;

namespace {

constexpr dylib::DriverSpec shipped_fake{"fake", "20260101", velmorine::engines::native::digests::fake};

fs::path served_fake() {
  return fs::path(VELMORINE_DRIVERS_SERVED) / "drivers" / "fake-x86_64-unknown-linux-gnu-20260101.so";
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ShippedDrivers : ::testing::Test {
  static inline test_support::DriverEndpoint* endpoint = nullptr;
  static void SetUpTestSuite() { endpoint = new test_support::DriverEndpoint(VELMORINE_DRIVERS_SERVED); }
  static void TearDownTestSuite() { delete endpoint; }

  runtime::Runtime rt{2, 1};
  test_support::TempDir temp;
  fs::path data_drivers = temp.path() / "data" / "drivers";
  fs::path beside = temp.path() / "app" / "drivers";
  fs::path under_prefix = temp.path() / "lib" / "velmorine" / "drivers";
  std::size_t seen_before = 0;

  void SetUp() override {
    ::umask(022);
    fs::create_directories(beside);
    fs::create_directories(under_prefix);
    use(endpoint->base());
    seen_before = endpoint->requests().size();
  }
  void use(const std::string& base) {
    dylib::DriverSettings s;
    s.directory = data_drivers;
    s.endpoint = base;
    s.ca_file = endpoint->ca_file();
    s.shipped = {beside, under_prefix};
    dylib::set_driver_settings(s);
  }
  Result<dylib::SharedLibrary, dylib::DriverError> ensure() {
    return runtime::block_on(rt.executor(), dylib::ensure_driver_library(shipped_fake)).value();
  }
  std::size_t downloads() const { return endpoint->requests().size() - seen_before; }
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
};

// The install's folder holds it (nothing beside the executable): loaded as it
// is, with no request and no drivers folder in the data folder.
TEST_F(ShippedDrivers, AMatchingShippedFileLoadsWithoutARequest) {
  fs::copy_file(served_fake(), under_prefix / "fake.so");
  use("https://127.0.0.1:9");  // nothing answers there
  auto library = ensure();
  ASSERT_TRUE(library) << library.error().message();
  EXPECT_TRUE((*library)->lookup("qv_connect"));
  EXPECT_EQ(downloads(), 0u);
  EXPECT_FALSE(fs::exists(data_drivers));
}

// A shipped file of another release is never loaded: the data folder's copy
// is fetched in its place, and the shipped file is left as it was.
TEST_F(ShippedDrivers, AShippedFileThatDiffersIsNotLoaded) {
  put(beside / "fake.so", "an earlier release");
  use("https://127.0.0.1:9");
  auto offline = ensure();
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().kind, dylib::DriverErrorKind::Http) << offline.error().message();

  use(endpoint->base());
  auto fetched = ensure();
  ASSERT_TRUE(fetched) << fetched.error().message();
  EXPECT_EQ(downloads(), 1u);
  EXPECT_EQ(bytes_of(beside / "fake.so"), "an earlier release");
  EXPECT_TRUE(*dylib::verify_driver_file(data_drivers / "fake.so", shipped_fake.sha256));
}

// A folder or file that others may change is refused outright, before any
// digest or request, even when the file itself would match.
TEST_F(ShippedDrivers, AShippedFolderOrFileOthersMayChangeIsRefused) {
  struct Case {
    std::string what;
    fs::path folder;
    mode_t folder_mode;
    mode_t file_mode;
    uid_t owner;  // of the folder; 0 here stands for the running user
    std::string error;
  };
  const std::string folder_text = "Load driver error(IO): the drivers directory may be written by other users: ";
  const std::string file_text = "Load driver error(IO): the driver file may be written by other users: ";
  std::vector<Case> cases = {
      {"group may write the folder", beside, 0775, 0644, 0, folder_text + beside.string()},
      {"others may write the folder", under_prefix, 0757, 0644, 0, folder_text + under_prefix.string()},
      {"group may write the file", beside, 0755, 0664, 0, file_text + (beside / "fake.so").string()},
      {"others may write the file", under_prefix, 0755, 0646, 0, file_text + (under_prefix / "fake.so").string()},
  };
  // Another user's folder takes root to hand it over.
  if (::geteuid() == 0)
    cases.push_back({"another user's folder", beside, 0755, 0644, 65534, folder_text + beside.string()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(beside);
    fs::remove_all(under_prefix);
    fs::create_directories(c.folder);
    fs::copy_file(served_fake(), c.folder / "fake.so");
    ASSERT_EQ(::chmod((c.folder / "fake.so").c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(c.folder.c_str(), c.folder_mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(::chown(c.folder.c_str(), c.owner, c.owner), 0);
    }
    auto library = ensure();
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().message(), c.error);
  }
  EXPECT_EQ(downloads(), 0u);
  EXPECT_FALSE(fs::exists(data_drivers));
}

}  // namespace
