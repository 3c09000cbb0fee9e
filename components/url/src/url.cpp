/*
 * Keeps a URL as separate parts and joins them again in href. The setters encode or normalize
 * their input before storing it, so href only has to add separators. A change that doesn't fit the
 * other parts is refused through the return value, except in set_path, which returns silently when
 * the path is opaque. The order of calls matters: a user name, password or port needs a non-empty
 * host and a scheme other than file.
 */
#include <url/url.hpp>

#include <runtime/ascii_case.hpp>
#include <url/percent_encode.hpp>

#include "url_parser.hpp"
#include "utf8.hpp"

namespace velmorine::url {

bool is_special_scheme(std::string_view s) {
  return s == "ftp" || s == "file" || s == "http" || s == "https" || s == "ws" || s == "wss";
}

std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "ftp") return 21;
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  return std::nullopt;
}

// No segments give an empty path, while one empty segment gives "/".
std::string Url::path() const {
  if (opaque_path_) return opaque_path_text_;
  std::string out;
  for (const auto& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    // A password without a user name still needs the "@", giving ":pw@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += host_->serialized;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Without "/." a path starting with "//" would read back as a host.
    out += "/.";
  }
  out += path();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

bool Url::cannot_have_credentials_or_port() const {
  return !host_ || host_->serialized.empty() || scheme_ == "file";
}

bool Url::set_scheme(std::string_view input) {
  std::string scheme;
  std::size_t i = 0;
  bool first = true, colon = false;
  for (; i < input.size(); ++i) {
    char c = input[i];
    // Tabs and line breaks are dropped wherever they occur, even inside the scheme.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    auto u = static_cast<unsigned char>(c);
    if (first ? detail::is_ascii_alpha(u)
              : (detail::is_ascii_alpha(u) || detail::is_ascii_digit(u) || c == '+' || c == '-' || c == '.')) {
      scheme.push_back(runtime::ascii_lower(c));
      first = false;
    } else if (c == ':' && !first) {
      colon = true;
      ++i;
      break;
    } else {
      return false;
    }
  }
  if (scheme.empty()) return false;
  // The colon is optional, but nothing other than tabs and line breaks may follow it: "ws:" passes
  // and "ws:x" doesn't.
  if (colon) {
    for (; i < input.size(); ++i)
      if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') return false;
  }
  const bool to_special = is_special_scheme(scheme);
  // A change between special and non-special schemes is refused in both directions. These checks
  // come before the first write, so a false result leaves the URL unchanged.
  if (to_special != is_special()) return false;
  if (scheme == "file" && (!username_.empty() || !password_.empty() || port_)) return false;
  if (scheme_ == "file" && host_ && host_->serialized.empty()) return false;
  if (to_special && !host_) return false;
  scheme_ = std::move(scheme);
  // A port kept from the old scheme may be the default of the new one: https with port 80 becomes
  // http without a port.
  if (auto dflt = default_port(scheme_); dflt && port_ == dflt) port_.reset();
  return true;
}

Result<void, UrlError> Url::set_host(std::string_view input) {
  std::string text = detail::utf8_scalar_text(input);
  std::string_view part = text;
  // An IPv6 literal has colons of its own, so bracketed text is kept whole. Otherwise a port is
  // cut off and ignored: "h.example:81" gives "h.example".
  if (!(part.size() >= 2 && part.front() == '[' && part.back() == ']')) {
    auto colon = part.find(':');
    if (colon == 0) return fail(UrlError{UrlErrorKind::InvalidDomainCharacter});
    if (colon != std::string_view::npos) part = part.substr(0, colon);
  }
  if (is_special()) {
    if (part.empty()) {
      if (scheme_ != "file") return fail(UrlError{UrlErrorKind::EmptyHost});
      host_ = Host{HostKind::Empty, {}};
      return {};
    }
    auto host = parse_host(part, false);
    if (!host) return fail(host.error());
    // File URLs treat "localhost" as no host name, so it is stored as the empty host.
    if (scheme_ == "file" && host->serialized == "localhost") host = Host{HostKind::Empty, {}};
    host_ = std::move(*host);
    return {};
  }
  auto host = parse_host(part, true);
  if (!host) return fail(host.error());
  host_ = std::move(*host);
  return {};
}

bool Url::remove_host() {
  if (opaque_path_) return false;
  if (is_special() && scheme_ != "file") return false;
  host_.reset();
  // These parts are written only behind a host. Clearing them keeps old values from coming back
  // when a host is set later.
  username_.clear();
  password_.clear();
  port_.reset();
  return true;
}

bool Url::set_ip_host(const Host& host) {
  // href writes "//" whenever a host is set, which can't be combined with an opaque path.
  if (opaque_path_) return false;
  host_ = host;
  return true;
}

bool Url::set_username(std::string_view username) {
  if (cannot_have_credentials_or_port()) return false;
  // The set encodes ":" and "@", so they can't be read as separators: "a:b" gives "a%3Ab". It
  // leaves "%" alone, so text that is already escaped isn't escaped twice.
  username_ = percent_encode(detail::utf8_scalar_text(username), EncodeSet::Userinfo);
  return true;
}

bool Url::set_password(std::optional<std::string_view> password) {
  if (cannot_have_credentials_or_port()) return false;
  // A missing and an empty password are stored alike, and href writes no colon for either.
  password_ = password ? percent_encode(detail::utf8_scalar_text(*password), EncodeSet::Userinfo) : std::string();
  return true;
}

bool Url::set_port(std::optional<std::uint16_t> port) {
  if (cannot_have_credentials_or_port()) return false;
  // A default port is stored as no port. Schemes without a default keep whatever number is given.
  if (port && port == default_port(scheme_)) port.reset();
  port_ = port;
  return true;
}

void Url::set_path(std::string_view input) {
  if (opaque_path_) return;
  std::u32string cps;
  for (char32_t c : detail::decode_utf8_lossy(input))
    if (c != '\t' && c != '\n' && c != '\r') cps.push_back(c);
  // Cleared before the early return, so empty input removes the path of a non-special URL.
  path_.clear();
  // A special URL always keeps at least "/"; the others may have no path.
  if (cps.empty() && !is_special()) return;
  UrlParser::parse_path_with_override(*this, std::move(cps));
}

}  // namespace velmorine::url
