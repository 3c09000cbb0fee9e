// Identifiers and clocks shared by the whole back end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::runtime {

// Bytes from the system's secure random source. Aborts the process if the
// source fails: nothing may fall back to predictable values.
void random_bytes(std::span<unsigned char> out);

// A random UUID version 4 in its 36-character lower-case hyphenated text.
std::string uuid_v4();

// Milliseconds since the Unix epoch.
std::int64_t unix_millis();

// Z85 (ZeroMQ base-85) text of `bytes`, whose length must be a multiple of 4;
// each 4-byte group is read big-endian into 5 characters.
std::optional<std::string> z85_encode(std::span<const unsigned char> bytes);
std::optional<std::vector<unsigned char>> z85_decode(std::string_view text);

// The IPC invoke key: Z85 of 16 random bytes (20 characters).
std::string make_invoke_key();

// Decodes UTF-8, replacing each maximal invalid subsequence with U+FFFD, as
// lossy decoders conventionally do.
std::string utf8_lossy(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 (no overlongs, surrogates, or code
// points past U+10FFFF; no truncated sequence).
bool valid_utf8(std::string_view bytes);

// Compares two secrets without leaking where they first differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace velmorine::runtime
