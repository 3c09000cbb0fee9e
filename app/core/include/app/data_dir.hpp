// The application data directory ".velmorine" beside the executable, and the
// paths of what lives in it.
#pragma once

#include <platform/shell.hpp>

#include <filesystem>

namespace velmorine::app {

// Computed and created on first use, then the same for the whole process.
// Ends the process with status 1 ("Error: {}") when the executable's location
// cannot be found.
const std::filesystem::path& app_data_dir();

// Makes the data directory `dir` instead (tests and the loopback bridge's
// --data-dir). Must come before the first app_data_dir(); later calls lose.
void use_app_data_dir(std::filesystem::path dir);

std::filesystem::path theme_file_path();
std::filesystem::path window_state_path();
std::filesystem::path webview_data_dir();
std::filesystem::path local_store_path();

// The directory containing `exe`, joined with ".velmorine"; the error text
// when there is none.
Result<std::filesystem::path, std::string> data_dir_beside(const std::filesystem::path& exe);

platform::WindowSettings& with_product_title(platform::WindowSettings& settings);

// Writes `data` to `path` through a temporary file in the same directory and
// a rename, so an interrupted write never leaves a half-written file.
Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view data);

}  // namespace velmorine::app
