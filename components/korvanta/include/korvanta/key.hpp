// The password proof: an Argon2id key (version 0x13, 32 bytes, no secret, no
// associated data) over the password with the two nonces as salt, in the
// cost settings the server names.
//
// The server chooses the settings, so they are checked before anything is
// computed: first against Argon2's own limits (with its texts), then against
// ceilings of ours, which keep a hostile server from making the client spend
// gigabytes or minutes on one connect. There is no floor: cheap settings
// weaken only the server's own proof, and a server with light settings must
// stay reachable. Both the password copy and the key are wiped once used.
#pragma once

#include <korvanta/error.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmorine::korvanta {

struct Argon2Settings {
  std::uint32_t memory_cost = 0;  // KiB
  std::uint32_t time_cost = 0;    // passes
  std::uint32_t parallelism = 0;  // lanes
};

struct Argon2Bounds {
  std::uint32_t max_memory_cost = 1024 * 1024;  // KiB: 1 GiB
  std::uint32_t max_time_cost = 1000;           // passes
  std::uint32_t max_parallelism = 64;           // lanes
  // Memory cost times passes, in KiB-passes: what the time of one derivation
  // grows with (a pass over 1 GiB takes about a second on one core), so
  // 1 GiB with 1,000 passes is refused although each setting alone is not.
  std::uint64_t max_work = 8ull * 1024 * 1024;
};

// Argon2's limits ("Argon2 Error: " and the limit's text), then the bounds
// ("Invalid Argon2 Params").
Result<void, KorvantaError> check_argon2_settings(Argon2Settings settings, Argon2Bounds bounds);

// Bytes that are overwritten with zeros (over their whole capacity) when they
// go, whoever drops them.
class WipedBytes {
 public:
  WipedBytes() = default;
  explicit WipedBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  WipedBytes(WipedBytes&& o) noexcept : bytes_(std::move(o.bytes_)) {}
  WipedBytes& operator=(WipedBytes&& o) noexcept;
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  ~WipedBytes() { wipe(); }

  std::span<const std::uint8_t> view() const { return bytes_; }
  std::span<std::uint8_t> view() { return bytes_; }
  void wipe();

 private:
  std::vector<std::uint8_t> bytes_;
};

using ProofKey = WipedBytes;

// The computation itself, on the calling thread.
Result<ProofKey, KorvantaError> argon2id_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                             Argon2Settings settings);

// The same on the blocking pool (on the calling task when `pool` is null);
// the task owns its password copy and wipes it, also when it is dropped
// without running. A task that fails to run is `AsyncRuntime`.
awaitable<Result<ProofKey, KorvantaError>> derive_password_key(asio::thread_pool* pool, std::string_view password,
                                                               std::array<std::uint8_t, 32> salt,
                                                               Argon2Settings settings);

}  // namespace velmorine::korvanta
