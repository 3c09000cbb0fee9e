// The bulk of base64_encode_into: runs of whole three-byte groups encoded
// several at a time. Internal to the runtime; its tests name each path so
// that every one this processor has is checked, not only the fastest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmorine::runtime::base64_blocks {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum class Path { Table, Ssse3, Avx2 };

// Whether this processor runs `path` (Table runs everywhere).
bool supported(Path path);
// The fastest supported path, chosen once.
Path fastest();

// Encodes a leading run of whole groups of the `size` bytes at `data` (none
// past the end is written; a vector path may read up to four bytes past the
// groups it takes, never past `size`). Advances `out` past the text and
// returns the bytes taken, a multiple of three. The caller encodes the rest.
std::size_t encode(Path path, char*& out, const std::uint8_t* data, std::size_t size);

}  // namespace velmorine::runtime::base64_blocks
