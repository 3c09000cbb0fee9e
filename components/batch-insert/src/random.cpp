#include <batch_insert/random.hpp>

#include <openssl/rand.h>
#include <sys/random.h>

#include <cstring>
#include <cerrno>
#include <exception>

namespace velmorine::batch_insert {
namespace {

class ThreadBytes {
 public:
  void take(void* out, std::size_t n) {
    if (n > buffer_.size() - used_) refill();
    std::memcpy(out, buffer_.data() + used_, n);
    used_ += n;
  }

 private:
  void refill() {
    // RAND_bytes only fails when the DRBG cannot be seeded; continuing with
    // predictable bytes would be worse than stopping.
    if (RAND_bytes(buffer_.data(), static_cast<int>(buffer_.size())) != 1) std::terminate();
    used_ = 0;
  }
  std::array<unsigned char, 4096> buffer_{};
  std::size_t used_ = 4096;
};

ThreadBytes& thread_bytes() {
  thread_local ThreadBytes bytes;
  return bytes;
}

}  // namespace

std::uint32_t random_u32() {
  std::uint32_t v;
  thread_bytes().take(&v, sizeof v);
  return v;
}

std::uint64_t random_u64() {
  std::uint64_t v;
  thread_bytes().take(&v, sizeof v);
  return v;
}

// Lemire's multiply-and-reject: the high word of x*bound is uniform once the
// low words that would over-represent some results are rejected.
std::uint64_t random_below(std::uint64_t bound) {
  unsigned __int128 m = static_cast<unsigned __int128>(random_u64()) * bound;
  auto low = static_cast<std::uint64_t>(m);
  if (low < bound) {
    std::uint64_t threshold = (0 - bound) % bound;
    while (low < threshold) {
      m = static_cast<unsigned __int128>(random_u64()) * bound;
      low = static_cast<std::uint64_t>(m);
    }
  }
  return static_cast<std::uint64_t>(m >> 64);
}

std::uint64_t random_between(std::uint64_t lo, std::uint64_t hi) {
  std::uint64_t span = hi - lo;
  if (span == UINT64_MAX) return random_u64();
  return lo + random_below(span + 1);
}

std::int64_t random_between_signed(std::int64_t lo, std::int64_t hi) {
  // Shift to unsigned so the whole signed range keeps its order.
  auto ulo = static_cast<std::uint64_t>(lo) ^ (std::uint64_t{1} << 63);
  auto uhi = static_cast<std::uint64_t>(hi) ^ (std::uint64_t{1} << 63);
  return static_cast<std::int64_t>(random_between(ulo, uhi) ^ (std::uint64_t{1} << 63));
}

std::array<std::uint8_t, 16> system_random_16() {
  std::array<std::uint8_t, 16> out{};
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::terminate();
    }
    got += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace velmorine::batch_insert
