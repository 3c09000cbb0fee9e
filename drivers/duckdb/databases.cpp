#include "databases.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

namespace velmorine::drivers::duckdb_files {

namespace {

struct OpenFiles {
  std::mutex mutex;
  std::condition_variable closed;
  std::map<std::string, std::weak_ptr<Database>> by_identity;
};

// Never destroyed: a connection may still close while the process exits.
OpenFiles& open_files() {
  static auto* files = new OpenFiles;
  return *files;
}

bool in_memory(const std::string& file) { return file.empty() || file.rfind(":memory:", 0) == 0; }

// The device and inode of an existing file, else its absolute path with
// every symlink of it that exists resolved.
std::string identity_of(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  std::error_code ec;
  auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
  return "path " + (ec ? file : path.string());
}

// The last user's release: the instance closes first, and only then may the
// file be opened again.
void close_database(Database* database) {
  duckdb_close(&database->db);
  if (!database->identity.empty()) {
    auto& files = open_files();
    {
      std::lock_guard lock(files.mutex);
      if (auto it = files.by_identity.find(database->identity); it != files.by_identity.end() && it->second.expired())
        files.by_identity.erase(it);
    }
    files.closed.notify_all();
  }
  delete database;
}

}  // namespace

std::shared_ptr<Database> open_database(const std::string& file, bool readonly, std::string& error) {
  auto& files = open_files();
  std::unique_lock lock(files.mutex, std::defer_lock);
  std::string identity;
  if (!in_memory(file)) {
    lock.lock();
    identity = identity_of(file);
    for (;;) {
      auto it = files.by_identity.find(identity);
      if (it == files.by_identity.end()) break;
      if (auto open = it->second.lock()) {
        if (open->readonly == readonly) return open;
        error = "The DuckDB database " + file + " is already open " + (open->readonly ? "read-only" : "for writing") +
                " in another window: close it there to open it " + (readonly ? "read-only" : "for writing");
        return nullptr;
      }
      files.closed.wait(lock);  // its last user is closing it
    }
  }
  duckdb_config config = nullptr;
  if (duckdb_create_config(&config) != DuckDBSuccess) {
    error = "Could not create the DuckDB configuration";
    return nullptr;
  }
  if (readonly) duckdb_set_config(config, "access_mode", "READ_ONLY");
  auto* made = new Database;
  char* message = nullptr;
  const duckdb_state opened = duckdb_open_ext(file.empty() ? nullptr : file.c_str(), &made->db, config, &message);
  duckdb_destroy_config(&config);
  if (opened != DuckDBSuccess) {
    error = message ? message : "Could not open the DuckDB database";
    duckdb_free(message);
    delete made;
    return nullptr;
  }
  made->readonly = readonly;
  std::shared_ptr<Database> database(made, close_database);
  if (!identity.empty()) {
    // A new file has an inode now: later connections find it by that.
    made->identity = identity_of(file);
    files.by_identity[made->identity] = database;
  }
  return database;
}

}  // namespace velmorine::drivers::duckdb_files
