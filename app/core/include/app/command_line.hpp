// Database files named on the command line, at start-up and from a second
// launch.
#pragma once

#include <app/app.hpp>

#include <optional>
#include <string>
#include <vector>

namespace velmorine::app {

// Skips the program path and every argument starting with "-"; joins the
// others to the working directory (the process's own when none is given).
// Opens each as a connection window and returns true when any file argument
// remained, whether or not it could be opened.
bool open_files_from_args(App& app, std::optional<std::string> working_dir,
                          std::optional<std::vector<std::string>> args);

// The paths after filtering, as open_files_from_args uses them.
std::vector<std::string> file_paths_from_args(const std::optional<std::string>& working_dir,
                                              const std::vector<std::string>& args);

// True when at least one new connection was stored.
awaitable<Result<bool, std::string>> open_file_connection(std::vector<std::string> paths, App* app);

// The new connection's configuration JSON and name for a file.
std::string file_connection_config(const std::string& path);
std::string file_connection_name(const std::string& path);

// The single-instance callback: opens the second launch's files, nothing else.
void on_second_instance(App& app, std::vector<std::string> args, std::string working_dir);

// The arguments this process was started with (program path first).
void set_process_arguments(std::vector<std::string> args);
const std::vector<std::string>& process_arguments();

}  // namespace velmorine::app
