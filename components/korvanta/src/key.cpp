/*
 * Turns a password and salt into the 32-byte Argon2id proof and limits what that may cost.
 * derive_password_key copies the password into a wipeable buffer and runs argon2id_key either
 * inline or on a thread pool, which keeps the slow hashing off the coroutine's own thread.
 * argon2id_key applies no cost bounds itself, so settings chosen by a server have to pass
 * check_argon2_settings first.
 */
#include <korvanta/key.hpp>

#include <runtime/blocking.hpp>

#include <argon2.h>
#include <openssl/crypto.h>

#include <memory>

namespace velmorine::korvanta {

WipedBytes& WipedBytes::operator=(WipedBytes&& o) noexcept {
  if (this != &o) {
    // The old bytes must be cleansed before the move, which gives up their buffer.
    wipe();
    bytes_ = std::move(o.bytes_);
  }
  return *this;
}

void WipedBytes::wipe() {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  if (bytes_.capacity() != 0) OPENSSL_cleanse(bytes_.data(), bytes_.capacity());
}

Result<void, KorvantaError> check_argon2_settings(Argon2Settings s, Argon2Bounds b) {
  auto limit = [](const char* text) { return fail(KorvantaError::with_text(KorvantaErrorKind::Argon2, text)); };
  // Argon2 needs 8 units of memory per lane. The product is taken in 64 bits because 8 * 536870912
  // would wrap to 0 in 32. Zero lanes pass the product test and are caught below.
  if (s.memory_cost < 8 || static_cast<std::uint64_t>(s.memory_cost) < 8ull * s.parallelism)
    return limit("memory cost is too small");
  if (s.time_cost == 0) return limit("time cost is too small");
  if (s.parallelism == 0) return limit("not enough threads");
  if (s.parallelism > 0xFFFFFF) return limit("too many threads");
  // The product bounds the total work, so settings that fit one by one can still be refused:
  // 1048576 * 9 goes past the default max_work, while 1048576 * 8 does not.
  if (s.memory_cost > b.max_memory_cost || s.time_cost > b.max_time_cost || s.parallelism > b.max_parallelism ||
      std::uint64_t{s.memory_cost} * s.time_cost > b.max_work)
    return fail(KorvantaError::simple(KorvantaErrorKind::InvalidArgon2Params));
  return {};
}

Result<ProofKey, KorvantaError> argon2id_key(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                             Argon2Settings settings) {
  std::array<std::uint8_t, 32> zero{};
  ProofKey key(zero);
  argon2_context ctx{};
  // The hash is written straight into the key's own storage, so there is no separate output buffer
  // to wipe.
  ctx.out = key.view().data();
  ctx.outlen = static_cast<std::uint32_t>(key.view().size());
  // libargon2 takes a non-const pointer but only reads the password (no
  // ARGON2_FLAG_CLEAR_PASSWORD), and we wipe our own copy.
  ctx.pwd = const_cast<std::uint8_t*>(password.data());
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = settings.time_cost;
  ctx.m_cost = settings.memory_cost;
  ctx.lanes = settings.parallelism;
  // The lane count changes the resulting key, while the thread count only decides how many lanes
  // are filled at once.
  ctx.threads = settings.parallelism;
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&ctx, Argon2_id);
  if (rc != ARGON2_OK) return fail(KorvantaError::with_text(KorvantaErrorKind::Argon2, argon2_error_message(rc)));
  return Result<ProofKey, KorvantaError>(std::move(key));
}

namespace {

struct Derivation {
  WipedBytes password;
  std::array<std::uint8_t, 32> salt;
  Argon2Settings settings;
};

}  // namespace

awaitable<Result<ProofKey, KorvantaError>> derive_password_key(asio::thread_pool* pool, std::string_view password,
                                                               std::array<std::uint8_t, 32> salt,
                                                               Argon2Settings settings) {
  auto job = std::make_shared<Derivation>(
      Derivation{WipedBytes(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size())), salt,
                 settings});
  if (!pool) co_return argon2id_key(job->password.view(), job->salt, job->settings);
  auto step = [job]() {
    auto key = argon2id_key(job->password.view(), job->salt, job->settings);
    job->password.wipe();
    return key;
  };
  // The closure holds its own reference, so after this the job no longer lives as long as this
  // coroutine frame.
  job.reset();
  auto ran = co_await runtime::run_blocking(*pool, std::move(step));
  if (!ran) co_return fail(KorvantaError::with_text(KorvantaErrorKind::AsyncRuntime, ran.error().detail));
  // Reaching this line means only that the pool ran the step; the inner result may still carry an
  // Argon2 error.
  co_return std::move(*ran);
}

}  // namespace velmorine::korvanta
