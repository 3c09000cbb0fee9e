#include <client_store/client.hpp>
#include <runtime/ids.hpp>

#include <sqlite3.h>

#include "client_state.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::client_store {

ConfigKey default_config_key() {
  static const char text[] = "Hq3-Tz_Wm8Lp*Vd2Rk5Nb7Xc4Gs9Jf6Y";
  ConfigKey key{};
  std::memcpy(key.data(), text, key.size());
  return key;
}

Client::State::~State() {
  if (db) sqlite3_close_v2(db);
}

const ConfigKey& Client::config_key() const { return state_->key; }

namespace {

// The store holds every saved connection: its file is its owner's alone.
// SQLite would create it (and its journals, which take the file's mode)
// readable by everyone the umask allows, so a plain file path is made here
// first, and an existing file left open to others is tightened. In-memory
// stores and URIs are SQLite's own to open.
Result<void, StoreError> keep_store_file_to_owner(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return {};
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {};  // SQLite says why it cannot open it
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0177) != 0 &&
      ::fchmod(fd, st.st_mode & 0600) != 0) {
    std::string error = std::strerror(errno);
    ::close(fd);
    return fail(StoreError::io("cannot make " + path + " private: " + error));
  }
  ::close(fd);
  return {};
}

}  // namespace

Result<Client, StoreError> open_client_store(const std::string& path, StoreSettings settings) {
  if (path.find('\0') != std::string::npos) return fail(StoreError::database("path holds a NUL character"));
  if (auto kept = keep_store_file_to_owner(path); !kept) return fail(std::move(kept.error()));
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(StoreError::database(std::move(message)));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // The whole script in one transaction: a new file's tables cost one journal
  // sync instead of one per statement, and a script that fails leaves no
  // half-made schema behind.
  char* error = nullptr;
  rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, &error);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchemaScript, nullptr, nullptr, &error);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return fail(StoreError::database(std::move(message)));
  }
  auto state = std::make_shared<Client::State>();
  state->db = db;
  state->key = settings.config_key;
  return Client(std::move(state));
}

awaitable<StoreGuard> lock_client_store(Client client) {
  auto guard = co_await client.state().mutex.lock();
  co_return StoreGuard(std::move(guard), client.state().db);
}

std::string new_uuid_v4() { return runtime::uuid_v4(); }
std::int64_t unix_millis_now() { return runtime::unix_millis(); }

}  // namespace velmorine::client_store
