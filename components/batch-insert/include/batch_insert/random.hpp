// The calling thread's secure random source, and unbiased draws from it.
//
// Each thread keeps its own buffer of bytes from OpenSSL's DRBG (itself
// seeded from the system random source), so threads never share or lock a
// generator and the per-value cost is a few bytes off a buffer.
#pragma once

#include <array>
#include <cstdint>

namespace velmorine::batch_insert {

std::uint32_t random_u32();
std::uint64_t random_u64();
// Uniform over 0..bound-1 (bound > 0), without modulo bias.
std::uint64_t random_below(std::uint64_t bound);
// Uniform over lo..hi, both included (lo <= hi); the whole 64-bit range allowed.
std::uint64_t random_between(std::uint64_t lo, std::uint64_t hi);
std::int64_t random_between_signed(std::int64_t lo, std::int64_t hi);
// 16 bytes straight from the system random source (the UUID bytes).
std::array<std::uint8_t, 16> system_random_16();

}  // namespace velmorine::batch_insert
