/*
 * Opens a session over a raw transport by wrapping the stream in a KorvantaClient and driving a
 * fixed exchange. The server's version comes first, then the client nonce goes out, the server
 * nonce and Argon2 costs come in, and the derived proof and the open request follow, each answered
 * by a status reply. The first failure ends the exchange, and the caller gets the client only once
 * both replies accept.
 */
#include <korvanta/handshake.hpp>
#include <korvanta/reader.hpp>

#include <openssl/rand.h>

namespace velmorine::korvanta {

namespace {

using Void = Result<void, KorvantaError>;

awaitable<Result<std::uint32_t, KorvantaError>> read_setting(KorvantaClient& client) {
  auto v = co_await read_varint(client);
  if (!v) co_return fail(std::move(v.error()));
  // The varint can carry 64 bits but a setting holds 32, so 4294967296 is refused here instead of
  // being cut to 0 by the cast.
  if (*v >= (std::uint64_t{1} << 32)) co_return fail(KorvantaError::simple(KorvantaErrorKind::InvalidArgon2Params));
  co_return static_cast<std::uint32_t>(*v);
}

awaitable<Result<Argon2Settings, KorvantaError>> read_settings(KorvantaClient& client) {
  Argon2Settings s;
  auto m = co_await read_setting(client);
  if (!m) co_return fail(std::move(m.error()));
  s.memory_cost = *m;
  auto t = co_await read_setting(client);
  if (!t) co_return fail(std::move(t.error()));
  s.time_cost = *t;
  auto p = co_await read_setting(client);
  if (!p) co_return fail(std::move(p.error()));
  s.parallelism = *p;
  co_return s;
}

awaitable<Void> run_handshake(KorvantaClient& client, HandshakeOptions& options) {
  auto major = co_await client.read_u8();
  if (!major) co_return fail(std::move(major.error()));
  auto minor = co_await client.read_u8();
  if (!minor) co_return fail(std::move(minor.error()));
  if (*major != 1) co_return fail(KorvantaError::with_values(KorvantaErrorKind::UnsupportedVersion, *major, *minor));

  // One buffer holds both nonces, the client's first and the server's after it, and the whole of
  // it salts the key. Swapping the halves would give a different proof.
  std::array<std::uint8_t, 32> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(nonce_size)) != 1)
    co_return fail(KorvantaError::with_text(KorvantaErrorKind::AsyncRuntime, "the random generator failed"));
  auto sent = co_await client.write(std::span(salt.data(), nonce_size));
  // The server's nonce is awaited next, so the buffered bytes must leave first.
  if (sent) sent = co_await client.flush();
  if (!sent) co_return sent;

  auto nonce = co_await client.read_exact(std::span(salt.data() + nonce_size, nonce_size), early_eof_text);
  if (!nonce) co_return nonce;
  auto settings = co_await read_settings(client);
  if (!settings) co_return fail(std::move(settings.error()));
  // The server picks these costs, so they are checked before memory or time is spent on them.
  auto allowed = check_argon2_settings(*settings, options.bounds);
  if (!allowed) co_return fail(std::move(allowed.error()));

  auto key = co_await derive_password_key(options.blocking_pool, options.password, salt, *settings);
  if (!key) co_return fail(std::move(key.error()));
  auto proof = co_await client.write(key->view());
  // Done before the write result is looked at, so a failed write wipes the key too.
  key->wipe();
  if (proof) proof = co_await client.flush();
  if (!proof) co_return proof;
  auto accepted = co_await read_reply(client);
  if (!accepted) co_return accepted;

  auto open = co_await write_text(client, options.path);
  // High byte first, so 0x8041 goes out as 00 00 80 41.
  std::uint8_t flags[4] = {static_cast<std::uint8_t>(options.open_flags >> 24),
                           static_cast<std::uint8_t>(options.open_flags >> 16),
                           static_cast<std::uint8_t>(options.open_flags >> 8),
                           static_cast<std::uint8_t>(options.open_flags)};
  if (open) open = co_await client.write(flags);
  if (open) open = co_await client.flush();
  if (!open) co_return open;
  co_return co_await read_reply(client);
}

}  // namespace

awaitable<Result<KorvantaClient, KorvantaError>> korvanta_handshake(net::Stream transport, HandshakeOptions options) {
  KorvantaClient client(std::move(transport));
  client.wait_limit = options.wait_limit;
  auto done = co_await run_handshake(client, options);
  if (!done) co_return fail(std::move(done.error()));
  co_return std::move(client);
}

}  // namespace velmorine::korvanta
