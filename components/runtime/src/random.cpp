/*
 * Supplies random bytes, the ids and keys built from them, the wall clock in milliseconds, and a
 * comparison for equal-length secrets.
 */
#include <runtime/ids.hpp>
#include <runtime/hex.hpp>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace velmorine::runtime {

void random_bytes(std::span<unsigned char> out) {
  if (out.empty()) return;
  // Ends the process rather than return unfilled bytes, so callers have no failure to handle.
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    std::fputs("velmorine: the system random source failed\n", stderr);
    std::abort();
  }
}

std::string uuid_v4() {
  unsigned char b[16];
  random_bytes(b);
  // Sets the version 4 and variant bits: 0xff becomes 0x4f here and 0xbf in byte 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    append_hex_byte(s, b[i]);
  }
  return s;
}

std::int64_t unix_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string make_invoke_key() {
  unsigned char b[16];
  random_bytes(b);
  // Sixteen is a multiple of four, so z85_encode does return a value: twenty characters.
  return *z85_encode(b);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velmorine::runtime
