// The system's side of the qv_ driver interface: one open driver connection
// and the routines that run SQL on it.
//
// Every connection has one FIFO lock, held for one whole routine (a query
// until its last cell is copied, a transaction from its first statement to
// its end), so two commands of a window never interleave on one handle and
// no command runs inside another's open transaction. A routine that fails in
// an unforeseen way while holding the lock marks the connection broken: every
// later call answers "Mutex error" and the close skips qv_close.
//
// Entry points are looked up by name at the moment they are needed.
#pragma once

#include <cell/query_output.hpp>
#include <dylib/error.hpp>
#include <dylib/manager.hpp>
#include <database/errors.hpp>
#include <dylib/qv_abi.h>
#include <runtime/async_mutex.hpp>
#include <runtime/result.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::engines::native {

using dylib::DriverError;
using database::DatabaseError;

// Which tag table and meta layout a driver speaks, and how its transactions
// and batch inserts run.
enum class Flavor : std::uint8_t { SqliteFamily, PGlite, DuckDb };

class NativeConnection {
 public:
  // `support` is a library the driver itself needs loaded first (DuckDB's
  // engine); it goes after the driver.
  NativeConnection(dylib::SharedLibrary library, void* handle, Flavor flavor, dylib::SharedLibrary support = {})
      : support_(std::move(support)), library_(std::move(library)), handle_(handle), flavor_(flavor) {}
  // Closes the driver connection (qv_close) unless a failure left it broken;
  // the library reference goes after that.
  ~NativeConnection();
  NativeConnection(const NativeConnection&) = delete;
  NativeConnection& operator=(const NativeConnection&) = delete;

  const dylib::DriverLibrary& library() const { return *library_; }
  const dylib::SharedLibrary& shared_library() const { return library_; }
  const dylib::SharedLibrary& support_library() const { return support_; }
  Flavor flavor() const { return flavor_; }
  runtime::AsyncMutex& mutex() { return mutex_; }
  bool broken() const { return broken_; }
  void mark_broken() { broken_ = true; }
  void* handle() const { return handle_; }

 private:
  dylib::SharedLibrary support_;
  dylib::SharedLibrary library_;
  runtime::AsyncMutex mutex_;
  bool broken_ = false;
  void* handle_;
  Flavor flavor_;
};

using SharedConnection = std::shared_ptr<NativeConnection>;

// No error, or the driver's message (Message) after qv_free_error released
// it; Loader when the driver exports no qv_free_error.
Result<void, DriverError> take_driver_error(const dylib::DriverLibrary& library, const QvErrorSlot& slot);

QvText driver_text(std::string_view text);

// The bodies, for a caller that holds the lock.
Result<cell::QueryOutput, DriverError> query_locked(NativeConnection& conn, std::string_view sql);
Result<void, DriverError> execute_locked(NativeConnection& conn, std::string_view sql);
Result<void, DriverError> execute_batch_locked(NativeConnection& conn, std::string_view sql);
// qv_transaction, or for DuckDB "BEGIN TRANSACTION;", each text, "COMMIT;"
// and "ROLLBACK;" after a failure.
Result<void, DriverError> transaction_locked(NativeConnection& conn, const std::vector<std::string>& sqls);

// Each takes the lock, answers Mutex on a broken connection, and marks the
// connection broken when its body throws.
awaitable<Result<cell::QueryOutput, DriverError>> native_query(SharedConnection conn, std::string sql);
awaitable<Result<void, DriverError>> native_execute(SharedConnection conn, std::string sql);
awaitable<Result<void, DriverError>> native_execute_batch(SharedConnection conn, std::string sql);
awaitable<Result<void, DriverError>> native_transaction(SharedConnection conn, std::vector<std::string> sqls);

// A second DuckDB connection on the same database (qv_clone), sharing the
// library; the original is not locked.
Result<SharedConnection, DriverError> duckdb_clone(const NativeConnection& conn);

}  // namespace velmorine::engines::native
