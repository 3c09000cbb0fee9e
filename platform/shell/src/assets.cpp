/*
 * Turns a requested URL path into what is needed to answer with a packed asset.
 * normalize_asset_path reduces the URL to a rooted path or refuses it, mime_type_for picks a
 * content type from the extension, and expand unpacks an asset's Brotli bytes into memory. The
 * three share no state and don't call each other, so the caller joins them.
 */
#include <platform/assets.hpp>
#include <runtime/ascii_case.hpp>

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace velmorine::platform {

std::optional<std::string> expand(const Asset& asset) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  const std::uint8_t* next_in = asset.data;
  std::size_t avail_in = asset.size;
  // Starting at NEEDS_MORE_OUTPUT gets the loop into its first pass. The decoder advances next_in
  // and avail_in itself, so just the output window is reset per pass; a 150 KiB result needs at
  // least three.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Empty or cut-off input leaves the loop with NEEDS_MORE_INPUT and damaged input with an error;
  // either way the partial text in out is dropped.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  };
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  // The dot must lie in the last segment: in "/v1.2/readme" it comes before the last slash, so the
  // default type is returned.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string ext = runtime::ascii_lowercase(path.substr(dot));
    for (const auto& [e, type] : kTypes)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> normalize_asset_path(std::string_view url_path) {
  auto cut = url_path.find_first_of("?#");
  if (cut != std::string_view::npos) url_path = url_path.substr(0, cut);
  std::string path(url_path);
  // Tested after the query is cut, so "/?tab=1" also gives the start page.
  if (path.empty() || path == "/" || path == "/index.html") return std::string("/connections.html");
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Any "." or ".." segment is refused rather than resolved.
  std::size_t start = 1;
  // The bound is inclusive because a trailing slash leaves start equal to size: "/a/" yields "a",
  // then an empty segment, which passes.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    auto seg = std::string_view(path).substr(start, end - start);
    if (seg == "." || seg == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}

}  // namespace velmorine::platform
