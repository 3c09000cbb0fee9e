// Hosts of URLs: the host parser for special schemes (percent-decoding, IDNA
// to ASCII, IPv4 in all the forms the URL Standard accepts), the opaque-host
// parser for other schemes, IPv6 literals, and their serializations.
#pragma once

#include <runtime/result.hpp>
#include <url/error.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::url {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Host {
  HostKind kind = HostKind::Empty;
  // The host as a URL writes it: a domain in ASCII, IPv4 in dotted-decimal
  // form, IPv6 in brackets in its compressed form, an opaque host
  // percent-encoded, or "" for the empty host.
  std::string serialized;

  friend bool operator==(const Host&, const Host&) = default;
};

using Ipv6Pieces = std::array<std::uint16_t, 8>;

Host ipv4_host(std::uint32_t address);
Host ipv6_host(const Ipv6Pieces& pieces);

// The URL Standard's host parser. `input` is UTF-8 text (the code points the
// URL parser collected); `is_opaque` is true for a URL whose scheme is not
// special. The empty text is the caller's business (special schemes refuse
// it before getting here; an opaque empty text gives the empty host).
Result<Host, UrlError> parse_host(std::string_view input, bool is_opaque);

// The opaque-host parser: forbidden host code points fail, everything else is
// kept with C0 controls and non-ASCII percent-encoded.
Result<Host, UrlError> parse_opaque_host(std::string_view input);

// The URL Standard's IPv6 parser over the text between the brackets.
std::optional<Ipv6Pieces> parse_ipv6(std::string_view input);

// The URL Standard's IPv4 parser ("0x7f.1", "2130706433", ... all count).
Result<std::uint32_t, UrlError> parse_ipv4(std::string_view input);

// Whether a domain's last label is a number, so the domain is read as IPv4.
bool ends_in_a_number(std::string_view domain);

// A whole text that is an IP address in its plain written form: dotted-decimal
// IPv4 (exactly four parts 0..255, no leading zeros) or IPv6 ("::" and a
// dotted IPv4 tail allowed; no brackets, no zone). Used to decide whether a
// user's host text is an address before any URL host parsing.
std::optional<Host> parse_ip_address_text(std::string_view text);

}  // namespace velmorine::url
