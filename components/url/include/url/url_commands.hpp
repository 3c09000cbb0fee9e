// The connection URL commands: encode_url builds a URL text from its parts,
// decode_url takes one apart. The connection manager page decides which
// connection setting goes into which part; these only assemble and dissect.
//
// JSON shapes (the command table reads and writes them; these structs mirror
// them member for member):
//
//   encode_url  argument {"option": UrlOption}        reply: "<url text>"
//   decode_url  argument {"url": "<text>"}             reply: UrlOption
//
//   UrlOption, members in this order:
//     "scheme":   string                 (required)
//     "host":     string | null          (optional; absent = null)
//     "username": string                 (required; "" for none)
//     "password": string | null          (optional; absent = null)
//     "port":     integer 0..65535 | null (optional; absent = null)
//     "path":     string                 (required)
//     "query":    {name: string, ...}    (required; member values are strings)
//
//   As an argument UrlOption is also read as an array of exactly seven
//   elements in that order (record rules of the argument readers: a short
//   array fails "invalid length N, expected struct UrlOption with 7
//   elements", a long one "invalid length N, expected fewer elements in
//   array"). Range and type checks of "port" and "query" belong to that
//   reader; they fail before the command body runs.
//
//   As a reply every member is written, absent optionals as null, and
//   "query" keeps the order in which each name first occurs in the URL.
//
// A failure reaches the page as a JSON string holding UrlError::message().
#pragma once

#include <runtime/result.hpp>
#include <url/error.hpp>
#include <url/form_urlencoded.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace velmorine::url {

struct UrlOption {
  std::string scheme;
  std::optional<std::string> host;
  std::string username;
  std::optional<std::string> password;
  std::optional<std::uint16_t> port;
  std::string path;
  // Name/value pairs. encode_url writes them ordered by name in ascending
  // byte order (as a JSON object read into a map arrives), whatever order they
  // come in. decode_url gives one entry per name, in first-occurrence order,
  // holding the name's last value.
  QueryPairs query;

  friend bool operator==(const UrlOption&, const UrlOption&) = default;
};

struct EncodeUrlArgs {
  UrlOption option;
};

struct DecodeUrlArgs {
  std::string url;
};

// Starts from "protoctl://localhost/" and applies, in order: the scheme, the
// host (an IP address text as that address; otherwise the host setter; null
// removes the whole authority and skips user name, password and port), the
// user name, the password, the port, the path and the query pairs. The first
// step refused ends the command with that step's error.
Result<std::string, UrlError> encode_url(const EncodeUrlArgs& args);

// Parses the text as a URL without a base; the fragment is ignored.
Result<UrlOption, UrlError> decode_url(const DecodeUrlArgs& args);

}  // namespace velmorine::url
