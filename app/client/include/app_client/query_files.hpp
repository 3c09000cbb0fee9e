// Saved-query files: plain UTF-8 text, byte for byte the query's SQL.
#pragma once

#include <client_store/error.hpp>
#include <runtime/result.hpp>

#include <string>
#include <string_view>

namespace velmorine::app_client {

// Writes through a temporary file beside the target and renames it over the
// target, so a failed export leaves whatever was there intact. A new file is
// 0600; a replaced one keeps its mode where that is tighter.
Result<void, client_store::StoreError> write_query_file(const std::string& path, std::string_view text);

// The whole file; refused unless it is a regular file of at most 64 MiB and
// valid UTF-8.
Result<std::string, client_store::StoreError> read_query_file(const std::string& path);

// The file's whole name (extension kept) from a path separated by '/' or
// '\\'; "Unknown file name" when the path names no file.
std::string query_name_from_path(std::string_view path);

}  // namespace velmorine::app_client
