// Base64 (RFC 4648): the standard alphabet, padded, for the page bridge, SCRAM
// and stored secrets; the URL alphabet, unpadded, for signed web tokens.
//
//   runtime::base64_encode("fo")                 // "Zm8="
//   runtime::base64url_encode("\xfb\xff")        // "-_8"
//   runtime::base64_decode("Zm8")                // "fo" (padding optional)
//   runtime::base64_decode("Zm8", runtime::Base64Padding::Required)  // nullopt
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <runtime/result.hpp>

namespace velmorine::runtime {

// Padded output.
std::string base64_encode(std::string_view bytes);
// URL and file name safe alphabet ('-' and '_'), without padding.
std::string base64url_encode(std::string_view bytes);

// For writers that fill their own buffer: the padded text of `bytes` is
// written at `out`, which has room for base64_encoded_size(bytes.size());
// returns the end.
constexpr std::size_t base64_encoded_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }
char* base64_encode_into(char* out, std::span<const std::uint8_t> bytes);

// What a decoder takes as padding. SCRAM attributes always carry it; the
// pages' bodies may omit it; some servers never send it and refuse it.
enum class Base64Padding { Optional, Required, Forbidden };

// Why a text is not one canonical encoding; offset and byte name the
// character at fault (for Length, offset is the text's length).
struct Base64Error {
  enum class Kind { Padding, Symbol, Length, LastSymbol } kind;
  std::size_t offset = 0;
  unsigned char byte = 0;
};

// Refuses anything that is not exactly one canonical encoding: characters
// outside the alphabet, text after the padding, impossible lengths, and set
// bits past the last byte. A decoder that stopped at the first '=' would
// silently drop the rest. Of several faults, the first found in this order
// is given: padding (given where Forbidden, or misplaced), a character
// outside the alphabet, the length, the unused bits of the last character.
Result<std::string, Base64Error> base64_decode_checked(std::string_view text, Base64Padding padding);
std::optional<std::string> base64_decode(std::string_view text, Base64Padding padding = Base64Padding::Optional);

}  // namespace velmorine::runtime
