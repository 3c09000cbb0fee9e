#include "base64_blocks.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORINE_BASE64_X86 1
#endif

namespace velmorine::runtime::base64_blocks {
namespace {

// The two characters of every 12-bit group, so three bytes take two lookups;
// built by the compiler.
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
  std::array<std::array<char, 2>, 4096> t{};
  for (std::size_t v = 0; v < t.size(); ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return t;
}();

std::size_t encode_table(char*& out, const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 4095].data(), 2);
    out += 4;
  }
  return i;
}

#ifdef VELMORINE_BASE64_X86
// Each 32-bit lane holds one group's bytes b1 b0 b2 b1 (shuffled in by the
// caller); the two multiplies move its four six-bit values into the lane's
// four bytes, and the table of offsets per range (A-Z, a-z, 0-9, '+', '/')
// turns each value into its character.
// The character offset for each row of the range table, the same for every
// 16-byte lane.
alignas(16) constexpr std::int8_t kOffsets[16] = {'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                                  '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62,
                                                  '/' - 63, 'A',      0,        0};

__attribute__((target("ssse3"))) __m128i characters(__m128i in) {
  const __m128i t0 = _mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00));
  const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
  const __m128i t2 = _mm_and_si128(in, _mm_set1_epi32(0x003f03f0));
  const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
  const __m128i values = _mm_or_si128(t1, t3);
  // 0..25 -> 13, 26..51 -> 0, 52..63 -> 1..12: the row of the offset table.
  __m128i row = _mm_subs_epu8(values, _mm_set1_epi8(51));
  const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
  row = _mm_or_si128(row, _mm_and_si128(upper, _mm_set1_epi8(13)));
  const __m128i offsets = _mm_load_si128(reinterpret_cast<const __m128i*>(kOffsets));
  return _mm_add_epi8(_mm_shuffle_epi8(offsets, row), values);
}

__attribute__((target("ssse3"))) std::size_t encode_ssse3(char*& out, const std::uint8_t* data, std::size_t size) {
  const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  std::size_t i = 0;
  // Sixteen bytes are read for the twelve taken.
  for (; i + 16 <= size; i += 12) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), characters(_mm_shuffle_epi8(in, spread)));
    out += 16;
  }
  return i;
}

// The same steps over two 16-byte lanes at once.
__attribute__((target("avx2"))) __m256i characters(__m256i in) {
  const __m256i t0 = _mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00));
  const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
  const __m256i t2 = _mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0));
  const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
  const __m256i values = _mm256_or_si256(t1, t3);
  __m256i row = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
  row = _mm256_or_si256(row, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
  const __m256i offsets = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kOffsets)));
  return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, row), values);
}

__attribute__((target("avx2"))) std::size_t encode_avx2(char*& out, const std::uint8_t* data, std::size_t size) {
  // The shuffle stays within each 128-bit half, so each half is loaded with
  // its own twelve bytes at its start.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  std::size_t i = 0;
  // Twenty-eight bytes are read for the twenty-four taken.
  for (; i + 28 <= size; i += 24) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 12));
    const __m256i in = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters(_mm256_shuffle_epi8(in, spread)));
    out += 32;
  }
  return i;
}
#endif

}  // namespace

bool supported(Path path) {
#ifdef VELMORINE_BASE64_X86
  // The processor's features are read by a constructor of the compiler's
  // runtime; an encoding from another constructor may come first.
  __builtin_cpu_init();
#endif
  switch (path) {
    case Path::Table: return true;
#ifdef VELMORINE_BASE64_X86
    case Path::Ssse3: return __builtin_cpu_supports("ssse3");
    case Path::Avx2: return __builtin_cpu_supports("avx2");
#else
    case Path::Ssse3:
    case Path::Avx2: return false;
#endif
  }
  return false;
}

Path fastest() {
  static const Path path = supported(Path::Avx2) ? Path::Avx2 : supported(Path::Ssse3) ? Path::Ssse3 : Path::Table;
  return path;
}

std::size_t encode(Path path, char*& out, const std::uint8_t* data, std::size_t size) {
  std::size_t taken = 0;
#ifdef VELMORINE_BASE64_X86
  if (path == Path::Avx2) taken = encode_avx2(out, data, size);
  if (path == Path::Avx2 || path == Path::Ssse3) taken += encode_ssse3(out, data + taken, size - taken);
#endif
  return taken + encode_table(out, data + taken, size - taken);
}

}  // namespace velmorine::runtime::base64_blocks
