// The pages the windows show, embedded in the executable brotli-compressed,
// looked up by their path ("/connections.html", "/assets/...").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::platform {

struct Asset {
  std::string_view path;  // with its leading "/"
  std::string_view mime;  // the Content-Type it is served with
  const unsigned char* data;  // brotli stream
  std::size_t size;
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual const Asset* find(std::string_view path) const = 0;
};

// The asset's bytes, expanded; none when the stream is damaged.
std::optional<std::string> expand(const Asset& asset);

// The Content-Type for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

// "/", "" and "/index.html" mean the connections page; query and fragment are
// dropped. None for a path that leaves the root ("..") or holds a NUL.
std::optional<std::string> normalize_asset_path(std::string_view url_path);

}  // namespace velmorine::platform
