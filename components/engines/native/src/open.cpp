// The openers: fetch and check the driver, qv_connect, the initial text.
#include <engines/native/native.hpp>

#include "driver_digests.hpp"

#include <functional>
#include <mutex>
#include <vector>

namespace velmorine::engines::native {

dylib::DriverSpec duckdb_spec() { return {"duckdb", "20260722", digests::duckdb}; }
dylib::DriverSpec pglite_spec() { return {"pglite", "20260701", digests::pglite}; }
// duckdb_connect hands this row to open_native as the support library, next to the driver's own
// row from duckdb_spec. They are two separate files with two digests.
dylib::DriverSpec duckdb_engine_spec() { return {"libduckdb", "20260722", digests::libduckdb}; }
dylib::DriverSpec sqlcipher_spec() { return {"sqlcipher", "20260528", digests::sqlcipher}; }
dylib::DriverSpec libsql_spec() { return {"libsql", "20260506", digests::libsql}; }
dylib::DriverSpec turso_spec() { return {"turso", "20260722", digests::turso}; }

namespace {

// DuckDB's engine cannot be unloaded and loaded again in one process (its
// allocator and worker threads outlive a dlclose, and the next load crashes
// or hangs), so once loaded it stays for the life of the process.
void pin_for_process(const dylib::SharedLibrary& library) {
  static std::mutex mutex;
  // Allocated and never deleted, so no static destructor drops these references at exit. The mutex
  // guards the list, since several DuckDB opens may run at once.
  static auto* pinned = new std::vector<dylib::SharedLibrary>();
  std::lock_guard lock(mutex);
  // Opening DuckDB again with the same library adds nothing, so the list does not grow with each
  // connection.
  for (const auto& p : *pinned)
    if (p == library) return;
  pinned->push_back(library);
}

// Looks up and calls qv_connect with the engine's own arguments.
using ConnectCall = std::function<Result<void*, DriverError>(const dylib::DriverLibrary&, QvErrorSlot*)>;
// How the initial text is run: DuckDB and PGlite use Execute, the SQLite family uses Batch.
enum class InitialRun : std::uint8_t { Execute, Batch };

// The common path of all openers: support library if any, driver library, connect call, error
// slot, connection object, initial text. The order matters, as each step relies on the one before.
// Up to the creation of the NativeConnection a failure just returns; after it, dropping the object
// does the closing.
awaitable<Result<SharedConnection, DriverError>> open_native(dylib::DriverSpec spec, Flavor flavor,
                                                             ConnectCall connect,
                                                             std::optional<std::string> initial,
                                                             InitialRun run,
                                                             std::optional<dylib::DriverSpec> support_spec = {}) {
  dylib::SharedLibrary support;
  if (support_spec) {
    auto loaded = co_await dylib::ensure_driver_library(*support_spec);
    if (!loaded) co_return fail(std::move(loaded.error()));
    support = std::move(*loaded);
    // Pinned right after loading, before the driver is fetched, so a later failure in this routine
    // cannot unload the engine.
    pin_for_process(support);
  }
  auto library = co_await dylib::ensure_driver_library(spec);
  if (!library) co_return fail(std::move(library.error()));
  QvErrorSlot slot{};
  // Two kinds of failure are kept apart. An error in `handle` means that qv_connect was not found
  // and so never called. A refusal by the driver itself arrives in `slot` and is read on the next
  // check.
  auto handle = connect(**library, &slot);
  if (!handle) co_return fail(std::move(handle.error()));
  if (auto error = take_driver_error(**library, slot); !error) co_return fail(std::move(error.error()));
  // Built only after the slot was found free of errors, so qv_close is not run for a connect that
  // failed. From here on the object owns the handle and both library references.
  auto conn = std::make_shared<NativeConnection>(std::move(*library), *handle, flavor, std::move(support));
  if (initial) {
    Result<void, DriverError> ran;
    if (run == InitialRun::Batch) {
      ran = co_await native_execute_batch(conn, std::move(*initial));
    } else {
      ran = co_await native_execute(conn, std::move(*initial));
    }
    // The connection is ours alone here: dropping it closes it.
    if (!ran) co_return fail(std::move(ran.error()));
  }
  co_return conn;
}

// `Fn` is the function type under which qv_connect is looked up, and it must match the driver,
// since the arguments differ by engine. The returned handle says nothing about success;
// open_native checks the slot for that.
template <class Fn, class... Args>
Result<void*, DriverError> call_connect(const dylib::DriverLibrary& library, Args... args) {
  auto connect = library.symbol<Fn>("qv_connect");
  if (!connect) return fail(std::move(connect.error()));
  return (*connect)(args...);
}

// These are the code points with the Unicode White_Space property. The zero width space U+200B is
// not among them, so a path made of it does not count as blank.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// One code point of UTF-8 at `i` (a stray byte counts as itself).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& size) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The top bits of the first byte give the length. For 0xE3, shifting right by 4 gives 14, so the
  // sequence has 3 bytes. A byte that starts no sequence gets length 1.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text is read as a single byte, which keeps the loop below
  // from reading past the end.
  if (i + n > s.size()) n = 1;
  // The mask keeps the payload bits of the first byte, and each following byte adds six. For E3 80
  // 80, 0xE3 & 0x0f is 3, then 0xC0, then 0x3000, the ideographic space.
  char32_t c = n == 1 ? b : b & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  size = n;
  return c;
}

// Returns a view into `s`, so the result is valid only as long as the caller's string is left
// alone. Text that is all white space gives an empty view.
std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = 1;
    if (!is_white_space(decode_at(s, begin, n))) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Going backwards, the start of the last character must be found first, by stepping over
    // continuation bytes. With "a" followed by E3 80 80, `end` is 4 and `start` moves from 3 to 1.
    // The three bytes decode to a space, and `end` becomes 1.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
    std::size_t n = 1;
    // The decoded character must also reach exactly to `end`. For "a", a space and a stray 0x80,
    // `start` lands on the space, but 1 + 1 is not 3, so trimming stops and the stray byte stays.
    if (!is_white_space(decode_at(s, start, n)) || start + n != end) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

awaitable<Result<SharedConnection, DriverError>> duckdb_connect(connection_config::DuckDbConfig config) {
  // The connect call runs only after the libraries are loaded, so the closure has to own the path.
  // Copies of the std::function share this one string.
  auto path = std::make_shared<std::string>(std::move(config.path));
  const std::uint8_t readonly = config.readonly ? 1 : 0;
  ConnectCall connect = [path, readonly](const dylib::DriverLibrary& library, QvErrorSlot* slot) {
    const QvText text = driver_text(*path);
    return call_connect<QvConnectPathReadonly>(library, &text, readonly, slot);
  };
  // The driver links libduckdb.so by name: loading the checked engine first
  // is what satisfies that link.
  co_return co_await open_native(duckdb_spec(), Flavor::DuckDb, std::move(connect), std::move(config.initial),
                                 InitialRun::Execute, duckdb_engine_spec());
}

awaitable<Result<SharedConnection, DriverError>> pglite_connect(connection_config::PGliteConfig config) {
  // A view into `config.path`, so it has to be used before the path is moved out below. It serves
  // the check alone: " :memory: " is refused before any driver is fetched, while an accepted path
  // goes to the driver untrimmed.
  const auto trimmed = trim_white_space(config.path);
  if (trimmed.empty() || trimmed == ":memory:")
    co_return fail(DriverError::message_text("PGlite path cannot be empty or :memory:"));
  auto path = std::make_shared<std::string>(std::move(config.path));
  ConnectCall connect = [path](const dylib::DriverLibrary& library, QvErrorSlot* slot) {
    const QvText text = driver_text(*path);
    return call_connect<QvConnectPath>(library, &text, slot);
  };
  co_return co_await open_native(pglite_spec(), Flavor::PGlite, std::move(connect), std::move(config.initial),
                                 InitialRun::Execute);
}

awaitable<Result<SharedConnection, DriverError>> sqlcipher_connect(connection_config::SqlCipherConfig config) {
  auto record = std::make_shared<connection_config::SqlCipherConfig>(std::move(config));
  // Taken out before the closure is made: the record stays behind for path, key and the read-only
  // flag, and the initial text travels separately to open_native.
  auto initial = std::move(record->initial);
  ConnectCall connect = [record](const dylib::DriverLibrary& library, QvErrorSlot* slot) {
    // The options live on this stack frame and their texts come from `record`, which the closure
    // keeps alive during the call.
    QvSqlCipherConnectOptions options{driver_text(record->path), static_cast<std::uint8_t>(record->readonly ? 1 : 0),
                                      driver_text(record->key)};
    return call_connect<QvConnectOptions>(library, static_cast<const void*>(&options), slot);
  };
  co_return co_await open_native(sqlcipher_spec(), Flavor::SqliteFamily, std::move(connect), std::move(initial),
                                 InitialRun::Batch);
}

awaitable<Result<SharedConnection, DriverError>> libsql_local_connect(connection_config::TursoLibSqlDatabase database,
                                                                      bool readonly,
                                                                      std::optional<std::string> initial) {
  auto path = std::make_shared<std::string>(std::move(database.path));
  ConnectCall connect = [path, readonly](const dylib::DriverLibrary& library, QvErrorSlot* slot) {
    // The read-only flag comes from the surrounding Turso configuration, not from the database
    // record, and is passed as 1 or 0.
    QvLibsqlConnectOptions options{driver_text(*path), static_cast<std::uint8_t>(readonly ? 1 : 0)};
    return call_connect<QvConnectOptions>(library, static_cast<const void*>(&options), slot);
  };
  co_return co_await open_native(libsql_spec(), Flavor::SqliteFamily, std::move(connect), std::move(initial),
                                 InitialRun::Batch);
}

awaitable<Result<SharedConnection, DriverError>> turso_local_connect(connection_config::TursoLocalDatabase database,
                                                                     std::optional<std::string> initial) {
  auto record = std::make_shared<connection_config::TursoLocalDatabase>(std::move(database));
  ConnectCall connect = [record](const dylib::DriverLibrary& library, QvErrorSlot* slot) {
    // Declared outside the condition because the options may point to it, so it must live until
    // qv_connect returns. Without encryption in the record the pointer is null and this empty
    // value is not passed.
    QvTursoConnectEncryption encryption{};
    if (record->encryption) encryption = {driver_text(record->encryption->cipher), driver_text(record->encryption->key)};
    QvTursoConnectOptions options{driver_text(record->path), record->encryption ? &encryption : nullptr};
    return call_connect<QvConnectOptions>(library, static_cast<const void*>(&options), slot);
  };
  co_return co_await open_native(turso_spec(), Flavor::SqliteFamily, std::move(connect), std::move(initial),
                                 InitialRun::Batch);
}

}  // namespace velmorine::engines::native
