// The application data directory ".velmorine" (beside an executable the user
// owns, else in the user's own data folder), and the paths of what lives in it.
#pragma once

#include <platform/shell.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace velmorine::app {

// The application's data directory and the paths of what lives in it. The
// application decides it once at start-up and keeps it in App.
struct DataDir {
  std::filesystem::path root;

  std::filesystem::path theme_file() const { return root / ".theme"; }
  std::filesystem::path window_state_file() const { return root / ".window-state"; }
  std::filesystem::path webview_dir() const { return root / "webview"; }
  std::filesystem::path local_store() const { return root / "data.db"; }
  // The key the stored configurations are sealed with (see client_store::load_config_key).
  std::filesystem::path store_key_file() const { return root / ".store-key"; }
};

// `chosen` (tests, the loopback bridge's and velmorine-ipc's --data-dir), or
// the folder choose_data_dir picks; created when missing (a failure shows
// later, when something inside is opened). Ends the process with status 1
// ("Error: {}") when no folder can be named.
//
// The folder holds the saved connections with their passwords and the key
// they are sealed with, so it is its owner's alone: created 0700 (and any
// folder made on the way to it), and a folder, file or subfolder in it that
// an earlier start left open to others is tightened (files to at most 0600,
// folders to at most 0700).
DataDir open_data_dir(std::optional<std::filesystem::path> chosen = std::nullopt);

// What decides where the data folder is; data_dir_facts reads them from the
// system for the running user.
struct DataDirFacts {
  std::filesystem::path exe;
  // The executable's folder belongs to the running (effective) user and
  // neither its group nor others may write to it.
  bool exe_folder_is_users_own = false;
  // The executable sits in <prefix>/bin with <prefix>/lib/velmorine beside
  // it: an install (scripts/install-desktop.sh), not a build or a copy.
  bool installed = false;
  std::string xdg_data_home;  // $XDG_DATA_HOME, empty when unset
  std::string home;           // $HOME, empty when unset
  std::string account_home;   // the user's home in the account database
  bool superuser = false;     // running as root
};
DataDirFacts data_dir_facts(const std::filesystem::path& exe);

// ".velmorine" beside the executable when that folder is the user's own and
// the executable is not an install; otherwise the user's own
// "<data home>/velmorine/.velmorine" (the desktop's convention: $XDG_DATA_HOME
// when it is an absolute path, else ~/.local/share). The error text when
// neither can be named.
Result<std::filesystem::path, std::string> choose_data_dir(const DataDirFacts& facts);

// The directory containing `exe`, joined with ".velmorine"; the error text
// when there is none.
Result<std::filesystem::path, std::string> data_dir_beside(const std::filesystem::path& exe);

platform::WindowSettings& with_product_title(platform::WindowSettings& settings);

// Writes `data` to `path` through a temporary file in the same directory and
// a rename, so an interrupted write never leaves a half-written file. The
// file is readable and writable by its owner only (it lives in the data
// folder). The error is the system's text ("No space left on device").
Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view data);

}  // namespace velmorine::app
