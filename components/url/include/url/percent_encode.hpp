// Percent-encoding and -decoding with the encode sets of the URL Standard.
//
// Each set names the bytes that are written as "%" and two upper-case hex
// digits; every set contains the C0 controls and all bytes above 0x7E, so a
// non-ASCII code point is always encoded byte by byte from its UTF-8 form.
#pragma once

#include <string>
#include <string_view>

namespace velmorine::url {

enum class EncodeSet {
  C0Control,       // C0 controls and above 0x7E
  Fragment,        // C0Control + space " < > `
  Query,           // C0Control + space " # < >
  SpecialQuery,    // Query + '
  Path,            // Query + ? ` { }
  Userinfo,        // Path + / : ; = @ [ \ ] ^ |
  Component,       // Userinfo + $ % & + ,
  FormUrlencoded,  // Component + ! ' ( ) ~
};

bool in_encode_set(EncodeSet set, unsigned char byte) noexcept;

// Appends `bytes` to `out`, encoding every byte of `set`.
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set);
std::string percent_encode(std::string_view bytes, EncodeSet set);

// Outside text (a key, an id from a configuration) as one segment of a URL
// path: the Component set encoded, and a segment of dots alone ("." or "..")
// written as "%2E"s, so that no client or server resolving dot segments can
// move the request to another resource.
std::string path_segment(std::string_view text);

// Decodes every "%" followed by two hex digits into its byte; any other "%"
// stays as it is. The result is bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view input);

}  // namespace velmorine::url
