// The driver manager against a loopback HTTPS endpoint with a test CA: what
// is fetched, what is kept, what is loaded, and every failure's text.
#include <dylib/manager.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/driver_endpoint.hpp>
#include <test_support/peers.hpp>

#include "driver_digests.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace velmorine;
using dylib::DriverError;
using dylib::DriverSpec;
namespace digests = velmorine::engines::native::digests;

namespace {

constexpr DriverSpec fake{"fake", "20260101", digests::fake};

// The endpoint is shared by the whole suite, while each test gets its own data folder and runtime.
// Driver settings belong to the process, so SetUp sets them again before every test.
struct Manager : ::testing::Test {
  static inline test_support::DriverEndpoint* endpoint = nullptr;
  static void SetUpTestSuite() { endpoint = new test_support::DriverEndpoint(VELMORINE_DRIVERS_SERVED); }
  static void TearDownTestSuite() { delete endpoint; }

  runtime::Runtime rt{2, 1};
  test_support::TempDir data;
  std::filesystem::path drivers = data.path() / "drivers";
  std::size_t seen_before = 0;

  void SetUp() override {
    // Starts from fresh DriverSettings, which also drops a download bound left by an earlier test.
    use_endpoint("");
    seen_before = endpoint->requests().size();
  }
  // `mode`: "", "/truncate", "/garbage" or "/slow".
  void use_endpoint(const std::string& mode) {
    dylib::DriverSettings s;
    s.directory = drivers;
    s.endpoint = endpoint->base() + mode;
    s.ca_file = endpoint->ca_file();
    dylib::set_driver_settings(s);
  }
  Result<dylib::SharedLibrary, DriverError> ensure(DriverSpec spec) {
    // value() takes off the wrapper block_on adds; a driver error stays inside the Result that is
    // returned.
    return runtime::block_on(rt.executor(), dylib::ensure_driver_library(spec)).value();
  }
  // The endpoint's request list grows across tests, so only requests since SetUp count.
  std::size_t downloads() const { return endpoint->requests().size() - seen_before; }
  static void write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
};

TEST_F(Manager, FetchesAMissingDriverIntoANewPrivateDirectoryThenLoadsItWithoutAsking) {
  auto first = ensure(fake);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE((*first)->lookup("qv_connect"));
  EXPECT_EQ(downloads(), 1u);
  EXPECT_EQ(endpoint->requests().back(), "/drivers/fake-x86_64-unknown-linux-gnu-20260101.so");
  struct stat st{};
  ASSERT_EQ(::stat(drivers.c_str(), &st), 0);
  // The mask strips the file type bits from st_mode and leaves the permissions, which
  // prepare_directory's mkdir set.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_regular_file(drivers / "fake.so"));

  auto second = ensure(fake);
  ASSERT_TRUE(second);
  EXPECT_EQ(downloads(), 1u);  // a matching file needs no request
  // Only the checked file stays: no temporary is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drivers), {}), 1);
}

TEST_F(Manager, AStaleFileIsReplacedAndAMissingEntryIsALoaderError) {
  std::filesystem::create_directories(drivers);
  // Sets exactly 0700 whatever the umask was: a directory writable by the group would be refused
  // before the stale file was ever hashed.
  std::filesystem::permissions(drivers, std::filesystem::perms::owner_all);
  write(drivers / "fake.so", "an earlier release");
  auto library = ensure(fake);
  ASSERT_TRUE(library) << library.error().message();
  EXPECT_EQ(downloads(), 1u);
  // Hashes the file on disk again, so this shows the replacement reached its final place and not
  // just the loaded descriptor.
  EXPECT_TRUE(*dylib::verify_driver_file(drivers / "fake.so", fake.sha256));
  auto missing = (*library)->lookup("qv_no_such_entry");
  ASSERT_FALSE(missing);
  // The text leaves out the name that was looked up.
  EXPECT_EQ(missing.error().message(), "Driver error: dlsym failed");
}

// Each case fails at a different stage: the status, the transfer of the body, and the digest of a
// complete body.
TEST_F(Manager, FailuresOfTheEndpointLeaveNothingBehind) {
  struct Case {
    std::string mode;
    DriverSpec spec;
    std::string text_prefix;
  };
  const std::string url404 = endpoint->base() + "/drivers/fake-x86_64-unknown-linux-gnu-19990101.so";
  const std::vector<Case> cases = {
      {"", DriverSpec{"fake", "19990101", digests::fake}, "Download driver failed(404 Not Found): " + url404},
      {"/truncate", fake, "Download driver failed(HTTP): kind="},
      {"/garbage", fake, "Database driver: SHA256 checksum does not match the expected value"},
  };
  // Runs before the loop because a later case may create the directory; only here does its absence
  // show that a 404 creates none.
  EXPECT_FALSE(ensure(cases[0].spec));
  EXPECT_FALSE(std::filesystem::exists(drivers));  // a refused download creates no directory
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    use_endpoint(c.mode);
    auto library = ensure(c.spec);
    ASSERT_FALSE(library);
    // Only the start is compared, since the transport's own words after "kind=" are not fixed
    // here.
    EXPECT_EQ(library.error().message().substr(0, c.text_prefix.size()), c.text_prefix);
    EXPECT_FALSE(std::filesystem::exists(drivers / "fake.so"));
    // The directory itself may remain after a failed transfer, but no temporary file may be left
    // in it.
    if (std::filesystem::exists(drivers)) {
      EXPECT_TRUE(std::filesystem::is_empty(drivers));
    }
  }

  // The next call with a good endpoint starts again and succeeds.
  use_endpoint("");
  // A failed call must also have let go of the driver's lock, or this one would wait forever.
  EXPECT_TRUE(ensure(fake));
}

// The endpoint serves the right bytes, but the computed digest is lower-case hex and the
// comparison is exact, so the download ends as a checksum error.
TEST_F(Manager, AnUpperCaseDigestNeverMatches) {
  const std::string upper = runtime::ascii_uppercase(fake.sha256);
  auto library = ensure(DriverSpec{"fake", "20260101", upper});
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().kind, dylib::DriverErrorKind::Checksum);
}

TEST_F(Manager, ADirectoryInPlaceOfTheFileOrAnOpenDirectoryIsRefused) {
  // Makes fake.so itself a directory, so open_present fails with an error other than ENOENT, and
  // the call ends there instead of going on to a download.
  std::filesystem::create_directories(drivers / "fake.so");
  std::filesystem::permissions(drivers, std::filesystem::perms::owner_all);
  auto in_place = ensure(fake);
  ASSERT_FALSE(in_place);
  EXPECT_EQ(in_place.error().message(), "Load driver error(IO): Is a directory");
  EXPECT_EQ(downloads(), 0u);

  std::filesystem::remove(drivers / "fake.so");
  // 0777 has the group and other write bits set, so prepare_directory refuses the directory before
  // the file is looked for or a request is made.
  std::filesystem::permissions(drivers, std::filesystem::perms::all);
  auto shared = ensure(fake);
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().message(),
            "Load driver error(IO): the drivers directory may be written by other users: " + drivers.string());
  EXPECT_EQ(downloads(), 0u);
}

// Both calls want the same driver name and so the same lock. Whichever gets it second finds the
// finished file with a matching digest and loads that without a request. Each load builds its own
// DriverLibrary, so the two pointers differ.
TEST_F(Manager, TwoRacingConnectsShareOneDownload) {
  use_endpoint("/slow");
  auto a = runtime::spawn(rt.executor(), dylib::ensure_driver_library(fake));
  auto b = runtime::spawn(rt.executor(), dylib::ensure_driver_library(fake));
  auto ra = a.join().value();
  auto rb = b.join().value();
  ASSERT_TRUE(ra) << ra.error().message();
  ASSERT_TRUE(rb) << rb.error().message();
  EXPECT_NE(ra->get(), rb->get());  // two handles
  EXPECT_EQ(downloads(), 1u);
}

// The served file and the probe hold the same bytes, so the probe's digest is the right one for
// the download. The checksum therefore passes, and the failure comes from dlopen, which cannot
// load plain text.
TEST_F(Manager, AFileThatIsNotALibraryIsNeverLoadedUnlessItsDigestMatchesAndThenFailsToLoad) {
  test_support::TempDir served;
  std::filesystem::create_directories(served.path() / "drivers");
  write(served.path() / "drivers" / "bogus-x86_64-unknown-linux-gnu-20260101.so", "not an ELF file");
  write(data.path() / "probe", "not an ELF file");
  // The digest of that text, taken the way the manager takes it.
  test_support::DriverEndpoint own(served.path());
  auto digest_of = [&](const std::filesystem::path& p) {
    std::string out;
    FILE* pipe = ::popen(("sha256sum " + p.string()).c_str(), "r");
    // One byte more than the 64 hex characters read, zeroed so the text is terminated. sha256sum
    // prints the digest before the file name; a short read leaves the result empty, which the size
    // assertion below catches.
    char buf[65] = {};
    if (pipe && std::fread(buf, 1, 64, pipe) == 64) out = buf;
    if (pipe) ::pclose(pipe);
    return out;
  };
  const std::string digest = digest_of(data.path() / "probe");
  ASSERT_EQ(digest.size(), 64u);
  dylib::DriverSettings s{drivers, own.base(), own.ca_file()};
  dylib::set_driver_settings(s);
  auto library = ensure(DriverSpec{"bogus", "20260101", digest});
  ASSERT_FALSE(library);
  // rfind with position 0 tests for a prefix; the loader's own explanation follows it and may
  // vary.
  EXPECT_EQ(library.error().message().rfind("Driver error: dlopen failed: ", 0), 0u) << library.error().message();
}

// A download that passes the bound stops there, before any digest is taken,
// and leaves nothing behind; a driver of exactly the bound still loads.
TEST_F(Manager, ADownloadPastItsBoundStopsAndLeavesNothing) {
  const auto served = std::filesystem::path(VELMORINE_DRIVERS_SERVED) / "drivers" /
                      "fake-x86_64-unknown-linux-gnu-20260101.so";
  const std::uint64_t size = std::filesystem::file_size(served);
  // 512u << 20 is 536870912 bytes, or 512 MiB.
  EXPECT_EQ(dylib::DriverSettings{}.max_download_bytes, 512u << 20);
  struct Case {
    std::uint64_t bound;
    std::string error;  // empty: the driver loads
  };
  // The order matters: the first case fails and leaves no file, so the second must download again.
  // The other way round, the file kept by the successful case would be loaded without a request,
  // and the smaller bound would never be tried.
  const std::vector<Case> cases = {
      {size - 1, "Download driver failed(HTTP): the driver file is larger than " + std::to_string(size - 1) + " bytes"},
      {size, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bound);
    // Starts from the current settings to keep the directory, endpoint and CA file from SetUp,
    // changing only the bound.
    dylib::DriverSettings s = dylib::driver_settings();
    s.max_download_bytes = c.bound;
    dylib::set_driver_settings(s);
    auto library = ensure(fake);
    if (c.error.empty()) {
      ASSERT_TRUE(library) << library.error().message();
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drivers), {}), 1);
    } else {
      ASSERT_FALSE(library);
      EXPECT_EQ(library.error().message(), c.error);
      EXPECT_TRUE(!std::filesystem::exists(drivers) || std::filesystem::is_empty(drivers));
    }
  }
  // One request for each case: the download that was cut short counts too.
  EXPECT_EQ(downloads(), 2u);
}

// Pins the exact wording of each kind. Loader, Io, Http and Status put a prefix before their
// detail, Checksum and Mutex have fixed texts, and a plain message is passed through as it is.
TEST(DriverErrorText, EachVariantHasItsOwnText) {
  const std::vector<std::pair<DriverError, std::string>> cases = {
      {DriverError::loader("dlsym failed"), "Driver error: dlsym failed"},
      {DriverError::io("No such file or directory"), "Load driver error(IO): No such file or directory"},
      {DriverError::http("kind=connect, cause=refused"), "Download driver failed(HTTP): kind=connect, cause=refused"},
      {DriverError::bad_status(404, "https://h/drivers/x.so"), "Download driver failed(404 Not Found): https://h/drivers/x.so"},
      {DriverError::checksum(), "Database driver: SHA256 checksum does not match the expected value"},
      {DriverError::message_text(""), ""},
      {DriverError::mutex(), "Mutex error"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

// The endpoint ends in a slash, yet the URL has just one before "drivers". The release appears in
// the download name but not in the local file name, so a new release takes the place of the old
// file.
TEST(DriverNames, FileAndDownloadNames) {
  dylib::DriverSettings s{"/data/drivers", "https://example.test/", std::nullopt};
  DriverSpec spec{"duckdb", "20260722", ""};
  EXPECT_EQ(dylib::driver_file_path(s, spec), std::filesystem::path("/data/drivers/duckdb.so"));
  EXPECT_EQ(dylib::driver_download_url(s, spec),
            "https://example.test/drivers/duckdb-x86_64-unknown-linux-gnu-20260722.so");
}

}  // namespace

namespace {

// Loads go through "/proc/self/fd/N" names, which the loader remembers: two
// drivers loaded one after the other must still be two modules.
TEST_F(Manager, TwoDriversLoadedInTurnStayTwoModules) {
  // Stays loaded through the whole loop, so its module is there to be confused with the ones
  // loaded after it.
  auto full = ensure(fake);
  ASSERT_TRUE(full) << full.error().message();
  // The entry that one driver has and the other lacks tells the modules apart. The second round
  // loads after the first round's library has been released, when descriptor numbers may be used
  // again.
  for (int i = 0; i < 2; ++i) {
    auto lacking = ensure(DriverSpec{"fake-no-free-error", "20260101", digests::fake_no_free_error});
    ASSERT_TRUE(lacking) << lacking.error().message();
    EXPECT_FALSE((*lacking)->lookup("qv_free_error"));
    EXPECT_TRUE((*full)->lookup("qv_free_error"));
  }
}

}  // namespace
