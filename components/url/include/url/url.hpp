// A URL record of the WHATWG URL Standard: the basic URL parser (without a
// base URL), the serializer, and the setters the connection URL commands use.
//
// Every input is outside text: it is read as UTF-8 with ill-formed bytes as
// U+FFFD, never rejected for its encoding and never read out of bounds.
#pragma once

#include <runtime/result.hpp>
#include <url/error.hpp>
#include <url/host.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::url {

namespace detail {
class UrlMachine;
}

// ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);
// 21, 80, 443 for the special schemes that have one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

class Url {
 public:
  // The basic URL parser with no base URL.
  static Result<Url, UrlError> parse(std::string_view input);

  std::string href() const;

  const std::string& scheme() const { return scheme_; }
  // Both still percent-encoded; "" when the URL has none.
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::optional<Host>& host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  // The path as written: the opaque path, or "/" before every segment.
  std::string path() const;
  // Without "?" / "#"; nullopt when absent (which differs from empty).
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool is_special() const { return is_special_scheme(scheme_); }
  // No user name, password or port on a URL without a host, with the empty
  // host, or with the file scheme.
  bool cannot_have_credentials_or_port() const;

  // Setters. Each leaves the URL unchanged when it refuses.
  //
  // The scheme: an ASCII letter, then letters, digits, "+", "-", "."; one
  // final ":" allowed, nothing after it. A change between a special and a
  // non-special scheme is refused, as is file for a URL with credentials or
  // a port, or a special scheme for a URL without a host.
  bool set_scheme(std::string_view scheme);
  // The host, for a text that is not read as an address by the caller. Unless
  // the text is bracketed, only the part before its first ":" is used; it is
  // then parsed as the scheme's kind of host.
  Result<void, UrlError> set_host(std::string_view host);
  // Removes the host with the whole authority. Refused for special schemes
  // other than file (they need a host).
  bool remove_host();
  // Sets an already parsed host (an IP address); refused on a URL with an
  // opaque path.
  bool set_ip_host(const Host& host);
  bool set_username(std::string_view username);
  // The empty text, like nullopt, removes the password.
  bool set_password(std::optional<std::string_view> password);
  // A scheme's default port is stored as no port.
  bool set_port(std::optional<std::uint16_t> port);
  // The pathname setter of a URL without an opaque path: percent-encodes the
  // path percent-encode set, resolves "." and ".." segments, and puts a "/"
  // before a non-empty path that lacks one. The empty text gives the empty
  // path.
  void set_path(std::string_view path);
  // The query without "?"; nullopt removes it. Taken as given: the caller
  // passes an encoded text (a form-urlencoded serialization, for one).
  void set_query_raw(std::optional<std::string> query) { query_ = std::move(query); }

 private:
  friend class UrlParser;
  friend class detail::UrlMachine;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_path_text_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace velmorine::url
