// The system's side of the qv_ interface against the fake driver (in its
// variants): records, ownership, the error channel, the broken mark.
#include <engines/native/connection.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/driver_endpoint.hpp>
#include <test_support/peers.hpp>

#include "driver_digests.hpp"

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::engines::native;
using cell::CellValue;
namespace digests = velmorine::engines::native::digests;

namespace {

// Runs the native engine's query, execute, transaction and clone calls against a fake driver
// library and checks both the returned result and the driver's own call log. One endpoint serves
// the drivers for the whole suite, while each test gets its own runtime and data directory. A test
// opens a connection, which loads the library, calls `fake_reset` and then `qv_connect`; the
// helpers then block on the coroutines so that the test body stays sequential. The SQL texts are
// commands to the fake, such as "shape:2:2:7" or "error:...", and the log shows which entry points
// were reached and in what order.
struct Interface : ::testing::Test {
  static inline test_support::DriverEndpoint* endpoint = nullptr;
  static void SetUpTestSuite() { endpoint = new test_support::DriverEndpoint(VELMORINE_DRIVERS_SERVED); }
  static void TearDownTestSuite() { delete endpoint; }

  runtime::Runtime rt{2, 1};
  test_support::TempDir data;

  void SetUp() override {
    // The drivers directory lies under this test's own temporary directory, so a test does not
    // pick up a library file that another one left behind. This must be set before the first
    // `load`.
    dylib::set_driver_settings({data.path() / "drivers", endpoint->base(), endpoint->ca_file()});
  }

  // `fake_reset` runs on every load, hence on every `open`. Read the log of one connection before
  // opening the next, as the transaction test does.
  dylib::SharedLibrary load(std::string_view name, std::string_view digest) {
    auto library = runtime::block_on(rt.executor(), dylib::ensure_driver_library({name, "20260101", digest})).value();
    EXPECT_TRUE(library) << library.error().message();
    (*(*library)->symbol<void (*)()>("fake_reset"))();
    return *library;
  }
  SharedConnection open(Flavor flavor, std::string_view name = "fake", std::string_view digest = digests::fake) {
    auto library = load(name, digest);
    auto connect = library->symbol<QvConnectPathReadonly>("qv_connect");
    const std::string path = "db";
    // The text only points into `path`, which therefore has to outlive the connect call.
    const QvText text{reinterpret_cast<const std::uint8_t*>(path.data()), path.size()};
    QvErrorSlot slot{};
    void* handle = (*connect)(&text, 0, &slot);
    return std::make_shared<NativeConnection>(library, handle, flavor);
  }
  // Returns a copy of the driver's text, so a log taken earlier does not change with later calls.
  // It needs a live connection; to see what closing one logs, keep its `shared_library()` first
  // and call `fake_log` on that.
  static std::string log(const NativeConnection& c) {
    return (*c.library().symbol<const char* (*)()>("fake_log"))();
  }
  Result<cell::QueryOutput, DriverError> query(SharedConnection c, std::string sql) {
    // `value()` unwraps only what `block_on` adds; the engine's own success or error is passed on
    // for the test to judge.
    return runtime::block_on(rt.executor(), native_query(std::move(c), std::move(sql))).value();
  }
  Result<void, DriverError> execute(SharedConnection c, std::string sql) {
    return runtime::block_on(rt.executor(), native_execute(std::move(c), std::move(sql))).value();
  }
  Result<void, DriverError> transaction(SharedConnection c, std::vector<std::string> sqls) {
    return runtime::block_on(rt.executor(), native_transaction(std::move(c), std::move(sqls))).value();
  }
};

TEST_F(Interface, AResultIsCopiedColumnsFirstThenRowByRow) {
  auto c = open(Flavor::SqliteFamily);
  // The numbers are columns, rows and affected rows. The fake's cells count as row * 10 + column,
  // so row 1, column 0 is 10, and swapped indexes would show up in the values.
  auto out = query(c, "shape:2:2:7");
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->columns.size(), 2u);
  EXPECT_EQ(out->columns[1], (cell::QueryColumn{"c1", "T"}));
  EXPECT_EQ(out->rows, (cell::Rows{{CellValue(std::int64_t{0}), CellValue(std::int64_t{1})},
                                   {CellValue(std::int64_t{10}), CellValue(std::int64_t{11})}}));
  EXPECT_EQ(out->rows_affected, 7u);
  // One unbroken run of lines: the metadata first, each row's cells from left to right, and the
  // query freed only after the last cell was read.
  EXPECT_NE(log(*c).find("meta\nvalue:0:0\nvalue:0:1\nvalue:1:0\nvalue:1:1\nfree_query\n"), std::string::npos);
}

TEST_F(Interface, ShapesWithoutColumnsOrRows) {
  auto c = open(Flavor::SqliteFamily);
  auto none = query(c, "shape:0:0:3");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->columns.empty());
  EXPECT_TRUE(none->rows.empty());
  EXPECT_EQ(none->rows_affected, 3u);
  // Two rows without columns stay two empty rows rather than vanishing, and no cell is asked for.
  auto empty_rows = query(c, "shape:0:2:0");
  ASSERT_TRUE(empty_rows);
  EXPECT_EQ(empty_rows->rows, (cell::Rows{{}, {}}));
  EXPECT_EQ(log(*c).find("value:"), std::string::npos);
}

TEST_F(Interface, EachDuckDbTagBecomesItsKindAndAnotherEnginesSetRefusesTheRest) {
  auto duck = open(Flavor::DuckDb);
  auto out = query(duck, "cells");
  ASSERT_TRUE(out) << out.error().message();
  const cell::Row expected{CellValue(),
                           CellValue(true),
                           CellValue(std::int8_t{-8}),
                           CellValue(std::int16_t{-16}),
                           CellValue(std::int32_t{-32}),
                           CellValue(std::int64_t{-64}),
                           CellValue(std::uint8_t{8}),
                           CellValue(std::uint16_t{16}),
                           CellValue(std::uint32_t{32}),
                           CellValue(std::uint64_t{64}),
                           CellValue(1.5f),
                           CellValue(2.25),
                           CellValue("text"),
                           CellValue(cell::Bytes{0, 1})};
  ASSERT_EQ(out->rows.size(), 1u);
  EXPECT_EQ(out->rows[0], expected);

  auto sqlite = open(Flavor::SqliteFamily);
  // The same answer that DuckDB accepts in full fails here, because the accepted tags depend on
  // the connection's flavor.
  auto refused = query(sqlite, "cells");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "The driver sent a cell of unknown kind 5");
  EXPECT_NE(log(*sqlite).find("free_query"), std::string::npos);  // released all the same
}

TEST_F(Interface, EmptyTextsAndBlobsAreNotReadThroughTheirPointer) {
  auto c = open(Flavor::SqliteFamily);
  auto out = query(c, "empty-cells");
  ASSERT_TRUE(out);
  // A zero length gives an empty text and an empty blob, which are distinct from null.
  EXPECT_EQ(out->rows, (cell::Rows{{CellValue(std::string()), CellValue(cell::Bytes{})}}));
}

TEST_F(Interface, TheDriversErrorTextIsShownAndReleased) {
  auto c = open(Flavor::SqliteFamily);
  auto failed = query(c, "error:no such table: t");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), DriverError::message_text("no such table: t"));
  const std::string calls = log(*c);
  EXPECT_NE(calls.find("free_error"), std::string::npos);
  EXPECT_EQ(calls.find("meta"), std::string::npos);  // the returned handle is ignored
  EXPECT_EQ(calls.find("free_query"), std::string::npos);

  // An error with an empty text is still a failure, so success can't be judged by whether the
  // message is empty.
  auto empty = execute(c, "empty-error");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "");
}

TEST_F(Interface, MissingEntryPointsAreLoaderErrors) {
  auto no_free = open(Flavor::SqliteFamily, "fake-no-free-error", digests::fake_no_free_error);
  auto failed = execute(no_free, "error:hidden");
  ASSERT_FALSE(failed);
  // Without the entry point that releases error texts, the loader's error is reported in place of
  // the driver's "hidden".
  EXPECT_EQ(failed.error().message(), "Driver error: dlsym failed");

  auto no_value = open(Flavor::SqliteFamily, "fake-no-query-value", digests::fake_no_query_value);
  auto out = query(no_value, "shape:1:1:0");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Driver error: dlsym failed");
  // The metadata call was made before the lookup of the value function failed. The execute that
  // follows still succeeds, so a missing symbol does not mark the connection broken.
  EXPECT_NE(log(*no_value).find("meta"), std::string::npos);
  EXPECT_TRUE(execute(no_value, "CREATE TABLE t(a)"));
}

TEST_F(Interface, AFailureThatUnwindsLeavesTheConnectionBrokenForGood) {
  std::string calls;
  {
    auto c = open(Flavor::SqliteFamily);
    // This failure marks the connection, and from then on execute and transaction return the same
    // mutex error without calling the driver.
    auto huge = query(c, "huge");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), DriverError::mutex());
    EXPECT_EQ(execute(c, "SELECT 1").error(), DriverError::mutex());
    EXPECT_EQ(transaction(c, {"a"}).error(), DriverError::mutex());
    calls = log(*c);
    EXPECT_EQ(calls.find("execute:"), std::string::npos);  // nothing reached the driver
    // Holding the library keeps `fake_log` callable once the connection is gone.
    auto library = c->shared_library();
    c.reset();  // closing a broken connection skips qv_close
    EXPECT_EQ(std::string((*library->symbol<const char* (*)()>("fake_log"))()).find("close:"), std::string::npos);
  }
}

TEST_F(Interface, DuckDbTakesItsElapsedTimeFromTheDriverLowBitsOnly) {
  auto c = open(Flavor::DuckDb);
  auto out = query(c, "elapsed");
  ASSERT_TRUE(out);
  // An exact 5 can be expected because the duration is the driver's number and not a clock
  // reading.
  EXPECT_EQ(out->duration, 5u);
}

TEST_F(Interface, TransactionsInEachEnginesForm) {
  auto native = open(Flavor::SqliteFamily);
  // This flavor hands the whole list to the driver in one call, and an empty list is still passed
  // on, as "transaction:0".
  ASSERT_TRUE(transaction(native, {"a", "b"}));
  EXPECT_NE(log(*native).find("transaction:2\nstatement:a\nstatement:b\n"), std::string::npos);
  ASSERT_TRUE(transaction(native, {}));
  EXPECT_NE(log(*native).find("transaction:0\n"), std::string::npos);

  auto duck = open(Flavor::DuckDb);
  ASSERT_TRUE(transaction(duck, {"a"}));
  // DuckDB gets separate executes between BEGIN and COMMIT. Here "b" runs, the second statement
  // fails, "c" is never sent and ROLLBACK follows; the error returned is the failed statement's.
  auto failed = transaction(duck, {"b", "error:constraint", "c"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "constraint");
  EXPECT_NE(log(*duck).find("execute:db:BEGIN TRANSACTION;\nexecute:db:a\nexecute:db:COMMIT;\n"
                            "execute:db:BEGIN TRANSACTION;\nexecute:db:b\nexecute:db:error:constraint\n"
                            "free_error\nexecute:db:ROLLBACK;\n"),
            std::string::npos)
      << log(*duck);
}

TEST_F(Interface, ACloneIsASecondConnectionClosedOnItsOwn) {
  auto c = open(Flavor::DuckDb);
  auto clone = duckdb_clone(*c);
  ASSERT_TRUE(clone);
  EXPECT_TRUE(execute(*clone, "INSERT"));
  // Dropping the last handle to the clone closes it alone, while `c` stays open and can still be
  // used to read the log.
  clone->reset();
  EXPECT_NE(log(*c).find("clone:db\nexecute:db+clone:INSERT\nclose:db+clone\n"), std::string::npos) << log(*c);
  auto library = c->shared_library();
  c.reset();
  // The newline matters: "close:db" alone would also match the clone's earlier "close:db+clone".
  EXPECT_NE(std::string((*library->symbol<const char* (*)()>("fake_log"))()).find("close:db\n"), std::string::npos);
}

}  // namespace
