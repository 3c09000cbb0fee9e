// Feeds arbitrary bytes to the URL parser and to both commands. Whatever
// parses must serialize to a text that parses to the same URL, and what
// encode_url builds must parse.
#include <url/url.hpp>
#include <url/url_commands.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace url = velmorine::url;

namespace {

std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (fields.size() < 9) {
    auto end = text.find('\x1f', start);
    fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  fields.resize(9);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto parsed = url::Url::parse(text)) {
    std::string href = parsed->href();
    auto again = url::Url::parse(href);
    if (!again || again->href() != href) std::abort();
  }
  (void)url::decode_url({std::string(text)});

  // Fields separated by 0x1F: scheme, host, user, password, port, path, and
  // up to three query names/values.
  auto f = split_fields(text);
  url::UrlOption option;
  option.scheme = f[0].empty() ? "x" : std::string(f[0]);
  if (!f[1].empty() && f[1] != "-") option.host = std::string(f[1]);
  option.username = std::string(f[2]);
  if (f[3] != "-") option.password = std::string(f[3]);
  if (!f[4].empty()) option.port = static_cast<std::uint16_t>(f[4].size() * 257);
  option.path = std::string(f[5]);
  for (std::size_t i = 6; i < 9; ++i)
    if (!f[i].empty()) option.query.emplace_back(std::string(f[i]), std::string(f[i].substr(f[i].size() / 2)));
  if (auto built = url::encode_url({option})) {
    if (!url::Url::parse(*built)) std::abort();
  }
  return 0;
}
