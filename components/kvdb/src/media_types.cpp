/*
 * Looks up the media type of an extension in two places. The extension is lower-cased once, then
 * compared with the short list of our own entries, and a miss there goes on to the map parsed from
 * the system's table. That map is built on the first miss and shared unchanged by later lookups.
 */
#include "media_types.hpp"

#include <runtime/ascii_case.hpp>
#include <runtime/files.hpp>

#include <algorithm>
#include <array>
#include <sstream>
#include <utility>

namespace velmorine::kvdb {
namespace {

constexpr const char* system_table = "/etc/mime.types";

// Where our answer differs from the system's table, or the system has none.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> own_types{{
    {"csv", "text/csv"},
    {"dcr", "application/x-director"},
    {"erf", "application/x-endace-erf"},
    {"gz", "application/gzip"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"md", "text/markdown"},
    {"mp2", "audio/mpeg"},
    {"parquet", "application/vnd.apache.parquet"},
    {"png", "image/png"},
    {"sql", "application/x-sql"},
    {"srf", "text/plain"},
    {"svg", "image/svg+xml"},
    {"ts", "video/vnd.dlna.mpeg-tts"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"xml", "text/xml"},
}};

const MediaTypeTable& system_types() {
  // Initialised once even when several threads arrive together: the others wait until the table is
  // ready.
  static const MediaTypeTable table = [] {
    // A system file, but read as any other: regular only, bounded.
    auto text = runtime::read_regular_file(system_table, 16u * 1024 * 1024);
    // A failed read is kept as well: the table stays empty for the life of the process.
    if (!text) return MediaTypeTable{};
    std::istringstream in(std::move(*text));
    return read_mime_types(in);
  }();
  return table;
}

}  // namespace

MediaTypeTable read_mime_types(std::istream& in) {
  MediaTypeTable table;
  std::string line;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string type, ext;
    // A line that is blank, or blank once its comment is cut off, has no type and adds nothing.
    if (!(words >> type)) continue;
    while (words >> ext) table.emplace(runtime::ascii_lowercase(ext), type);
  }
  return table;
}

std::optional<std::string> media_type_of(std::string_view extension) {
  const std::string key = runtime::ascii_lowercase(extension);
  for (const auto& [ext, type] : own_types)
    if (ext == key) return std::string(type);
  // Reached only when our own list has no match, so many lookups never touch the system file.
  const auto& table = system_types();
  if (auto it = table.find(key); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace velmorine::kvdb
