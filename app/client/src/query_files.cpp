#include <app_client/query_files.hpp>
#include <runtime/files.hpp>
#include <runtime/ids.hpp>

#include <utility>
#include <vector>

namespace velmorine::app_client {

using client_store::StoreError;

namespace {

// A saved query is text for the editor; even a whole schema dump stays far
// below this. Without a bound, /dev/zero or a file of gigabytes would be read
// until memory ran out.
constexpr std::size_t kQueryFileLimit = 64u * 1024 * 1024;

StoreError file_error(const runtime::FileError& e) { return StoreError::io(e.text_with_code()); }

}  // namespace

// The file is the user's data: new ones are private to the user, and the
// old file stays whole until the new one is on disk.
Result<void, StoreError> write_query_file(const std::string& path, std::string_view text) {
  auto written = runtime::write_file_atomically(path, text, 0600);
  if (!written) return fail(file_error(written.error()));
  return {};
}

// Only a regular file is read: a FIFO would wait forever for a writer.
Result<std::string, StoreError> read_query_file(const std::string& path) {
  auto text = runtime::read_regular_file(path, kQueryFileLimit);
  if (!text) return fail(file_error(text.error()));
  if (!runtime::valid_utf8(*text)) return fail(StoreError::io("stream did not contain valid UTF-8"));
  return std::move(*text);
}

std::string query_name_from_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      std::string_view part = path.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  const bool drive_only = parts.size() == 1 && parts[0].size() == 2 && parts[0][1] == ':';
  if (parts.empty() || parts.back() == ".." || drive_only) return "Unknown file name";
  return std::string(parts.back());
}

}  // namespace velmorine::app_client
