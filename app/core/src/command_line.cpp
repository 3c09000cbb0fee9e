/*
 * Turns command-line arguments into file paths and opens a database window for each, reusing a
 * stored connection with the same path or storing a new one. Start-up and a second launch share
 * open_files_from_args, which collects the paths, runs the coroutine open_file_connection and
 * tells the pages when the stored list has grown. A failure on one path is printed to standard
 * error and the remaining paths still get their turn.
 */
#include <app/command_line.hpp>

#include <app/windows.hpp>

#include <runtime/ids.hpp>

#include <connection_config/kinds.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>

#include <cstdio>
#include <filesystem>

namespace velmorine::app {
namespace {

// Has no lock, and process_arguments returns a reference to it, so a later set_process_arguments
// changes what earlier callers see.
std::vector<std::string> arguments_of_process;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

namespace cc = connection_config;

// A command line names SQLite and DuckDB database files; a stored connection
// of a kind whose record names such a file on this machine may be reused
// for one (SQLCipher's files are SQLite files; PGlite and chDB name folders).
bool names_database_file(const cc::KindInfo& kind) {
  return kind.file_based && (kind.dialect == cc::Dialect::SQLite || kind.dialect == cc::Dialect::DuckDB);
}

// The path a stored connection opens, when it is a local file connection that
// a command-line file may reuse.
std::optional<std::string> stored_file_path(const std::string& config_json) {
  auto parsed = json::parse(config_json);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // Accepts a null object and gives nothing for a missing key, so callers need only one test.
  auto text = [](const json::Value* obj, const char* key) -> std::optional<std::string> {
    const std::string* member = obj ? obj->find_string(key) : nullptr;
    return member ? std::optional<std::string>(*member) : std::nullopt;
  };
  const auto kind = cc::find_connection_kind(text(&*parsed, "type").value_or(""));
  if (!kind) return std::nullopt;
  const json::Value* options = parsed->find("options");
  if (!options || !options->is_object()) return std::nullopt;
  // For these kinds the path sits directly in "options"; Turso nests it one level deeper, under
  // options.database.options.
  if (names_database_file(cc::kind_info(*kind))) return text(options, "path");
  if (*kind == cc::ConnectionKind::Turso) {
    // Turso's local databases ("libsql", read also as "file", and "turso")
    // are SQLite files too; a remote one is not.
    const json::Value* db = options->find("database");
    if (!db || !db->is_object()) return std::nullopt;
    const std::string tag = text(db, "type").value_or("");
    if (tag != "libsql" && tag != "file" && tag != "turso") return std::nullopt;
    const json::Value* db_options = db->find("options");
    if (!db_options || !db_options->is_object()) return std::nullopt;
    return text(db_options, "path");
  }
  return std::nullopt;
}

}  // namespace

void set_process_arguments(std::vector<std::string> args) { arguments_of_process = std::move(args); }
const std::vector<std::string>& process_arguments() { return arguments_of_process; }

std::string file_connection_config(const std::string& path) {
  // The choice rests on the suffix alone and is case-sensitive: "a.ddb" becomes DuckDB, while
  // "a.db", "a.DDB" and a name without a suffix become SQLite. The file itself is not opened.
  const auto kind = ends_with(path, ".duckdb") || ends_with(path, ".ddb") ? cc::ConnectionKind::DuckDB
                                                                           : cc::ConnectionKind::SQLite;
  std::string out = "{\"type\":";
  json::append_string(out, cc::display_name(kind));
  out += ",\"options\":{\"path\":";
  // A path is bytes; the stored configuration is text.
  json::append_string(out, runtime::utf8_lossy(path));
  return out + ",\"readonly\":false,\"initial\":null}}";
}

std::string file_connection_name(const std::string& path) {
  // Trailing slashes would leave an empty filename, so "/data/shop.db/" is cut to "/data/shop.db"
  // and named "shop.db". The loop keeps the last character, so "/" stays "/" and falls through to
  // the return of the whole path.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto name = std::filesystem::path(trimmed).filename().string();
  if (name.empty() || name == ".." || name == "." || name == "/") return path;
  return name;
}

std::vector<std::string> file_paths_from_args(const std::optional<std::string>& working_dir,
                                              const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  // Index 0 is the program's own path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string arg = runtime::utf8_lossy(args[i]);
    // Options are skipped, not interpreted, so a file whose name starts with a dash has to be
    // given as "./-name".
    if (!arg.empty() && arg.front() == '-') continue;
    if (!arg.empty() && arg.front() == '/') {
      paths.push_back(arg);
      continue;
    }
    std::filesystem::path base;
    if (working_dir) {
      base = *working_dir;
    } else {
      std::error_code ec;
      base = std::filesystem::current_path(ec);
      if (ec) {
        std::fprintf(stderr, "Failed to get current directory: %s\n", ec.message().c_str());
        // Only relative arguments depend on the current directory; absolute ones are still
        // collected.
        continue;
      }
    }
    // The join is not normalised: "../b.db" from "/home/a" gives "/home/a/../b.db", and that exact
    // text is later compared with the stored paths.
    paths.push_back((base / arg).string());
  }
  return paths;
}

// The paths are taken by value because the coroutine keeps using them after it suspends; app is a
// bare pointer and must outlive it.
awaitable<Result<bool, std::string>> open_file_connection(std::vector<std::string> paths, App* app) {
  auto listed = co_await app->services->list_connections();
  if (!listed) co_return fail(listed.error());
  // Read once, before the loop, and not changed afterwards, so match can point into it across the
  // co_await below.
  const auto& stored = *listed;
  bool created = false;
  for (const auto& path : paths) {
    const ConnectionItem* match = nullptr;
    for (const auto& c : stored) {
      auto p = stored_file_path(c.config_json);
      // Compares text, not files, and the first stored connection that matches wins.
      if (p && *p == path) {
        match = &c;
        break;
      }
    }
    if (match != nullptr) {
      auto opened = co_await open_database_window(app, *match, false, false);
      if (!opened) std::fprintf(stderr, "Failed to open existing connection: %s\n", opened.error().c_str());
      continue;
    }
    ConnectionItem item;
    item.name = file_connection_name(path);
    item.config_json = file_connection_config(path);
    auto cid = co_await app->services->insert_connection(item.name, item.config_json);
    if (!cid) {
      std::fprintf(stderr, "Failed to create new connection: %s\n", cid.error().c_str());
      continue;
    }
    // Set as soon as the connection is stored, so the pages are refreshed even if its window then
    // fails to open.
    created = true;
    item.cid = *cid;
    auto opened = co_await open_database_window(app, item, false, true);
    if (!opened) std::fprintf(stderr, "Failed to open new connection: %s\n", opened.error().c_str());
  }
  co_return created;
}

bool open_files_from_args(App& app, std::optional<std::string> working_dir,
                          std::optional<std::vector<std::string>> args) {
  auto paths = file_paths_from_args(working_dir, args ? *args : process_arguments());
  // False means only that no file was named; once there are paths the answer is true, even when
  // opening them failed.
  if (paths.empty()) return false;
  auto result = wait_on_runtime(app, open_file_connection(std::move(paths), &app));
  // The three tests are the wait's own outcome, the coroutine's Result and its created flag;
  // reusing stored connections alone sends no refresh.
  if (result && *result && **result) (void)app.shell.emit("refresh-connections", "null");
  return true;
}

// Passes the later launch's directory along, so its relative paths resolve where that launch was
// started, not where this process runs.
void on_second_instance(App& app, std::vector<std::string> args, std::string working_dir) {
  (void)open_files_from_args(app, std::move(working_dir), std::move(args));
}

}  // namespace velmorine::app
