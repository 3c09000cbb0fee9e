/*
 * Builds a URL text from separate options and splits a URL back into them. Encoding starts from a
 * fixed URL and sets the scheme, the host with its credentials and port, the path and the query in
 * turn, stopping at the first refusal. Decoding parses the URL and copies its parts: the user
 * name, password and path are copied as the Url holds them, while the query is decoded into pairs.
 */
#include <url/url_commands.hpp>

#include <url/url.hpp>

#include <algorithm>
#include <unordered_map>

namespace velmorine::url {
namespace {

// A non-special scheme with a host and a path: every non-special scheme can
// be set on it, and every special one is refused.
constexpr std::string_view kStartingUrl = "protoctl://localhost/";

Result<void, UrlError> apply_host(Url& url, const UrlOption& option) {
  // Without a host the user name, password and port of the option are not looked at.
  if (!option.host) {
    if (!url.remove_host()) return fail(UrlError{UrlErrorKind::CannotRemoveHost});
    return {};
  }
  if (auto ip = parse_ip_address_text(*option.host)) {
    if (!url.set_ip_host(*ip)) return fail(UrlError{UrlErrorKind::InvalidIpHost});
  } else if (auto set = url.set_host(*option.host); !set) {
    return fail(set.error());
  }
  // Has to come after the host, which this setter and the next two check.
  if (!url.set_username(option.username)) return fail(UrlError{UrlErrorKind::InvalidUsername});
  std::optional<std::string_view> password;
  if (option.password) password = *option.password;
  if (!url.set_password(password)) return fail(UrlError{UrlErrorKind::InvalidPassword});
  if (!url.set_port(option.port)) return fail(UrlError{UrlErrorKind::InvalidPortSetting});
  return {};
}

}  // namespace

Result<std::string, UrlError> encode_url(const EncodeUrlArgs& args) {
  const UrlOption& option = args.option;
  auto parsed = Url::parse(kStartingUrl);
  if (!parsed) return fail(parsed.error());
  Url url = std::move(*parsed);

  if (!url.set_scheme(option.scheme)) return fail(UrlError{UrlErrorKind::InvalidScheme});
  if (auto host = apply_host(url, option); !host) return fail(host.error());
  url.set_path(option.path);

  if (!option.query.empty()) {
    QueryPairs sorted = option.query;
    // Sorts a copy by name. Being stable, it keeps the order of equal names: b=1, a=2, b=0 becomes
    // "a=2&b=1&b=0".
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    url.set_query_raw(form_urlencoded_serialize(sorted));
  }
  std::string href = url.href();
  if (href.size() > UINT32_MAX) return fail(UrlError{UrlErrorKind::Overflow});
  return href;
}

Result<UrlOption, UrlError> decode_url(const DecodeUrlArgs& args) {
  auto parsed = Url::parse(args.url);
  if (!parsed) return fail(parsed.error());
  const Url& url = *parsed;

  UrlOption option;
  option.scheme = url.scheme();
  if (url.host()) option.host = url.host()->serialized;
  option.username = url.username();
  // The Url doesn't tell an empty password from a missing one, so both leave the option unset.
  if (!url.password().empty()) option.password = url.password();
  option.port = url.port();
  option.path = url.path();
  if (url.query()) {
    // A repeated name keeps its first place and takes the later value.
    std::unordered_map<std::string, std::size_t> index_of;
    for (auto& [name, value] : form_urlencoded_parse(*url.query())) {
      // The index passed in is the place the pair gets if its name is new: "a=1&b=2&a=3" gives
      // a=3, b=2. The map copies the name, so it can still be moved into the query afterwards.
      auto [it, inserted] = index_of.try_emplace(name, option.query.size());
      if (inserted) option.query.emplace_back(std::move(name), std::move(value));
      else option.query[it->second].second = std::move(value);
    }
  }
  return option;
}

}  // namespace velmorine::url
