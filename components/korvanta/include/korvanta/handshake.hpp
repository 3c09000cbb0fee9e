// From an open transport to a ready client: the server's greeting, the two
// nonces, the server's Argon2 settings, the proof, and the open request for
// the database file.
//
// The client never authenticates the server and nothing of the exchange is
// encrypted: the proof only keeps the password itself off the wire. A direct
// connection is therefore for trusted networks; elsewhere use the SSH tunnel.
#pragma once

#include <korvanta/client.hpp>
#include <korvanta/key.hpp>
#include <korvanta/messages.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace velmorine::korvanta {

struct HandshakeOptions {
  std::string path;
  std::uint32_t open_flags = open_flags_readwrite;
  std::string password;
  Argon2Bounds bounds;
  asio::thread_pool* blocking_pool = nullptr;  // the key derivation's pool (the calling task when null)
  // How long each wait for the server's bytes may take during the handshake.
  std::optional<std::chrono::milliseconds> wait_limit;
};

awaitable<Result<KorvantaClient, KorvantaError>> korvanta_handshake(net::Stream transport, HandshakeOptions options);

}  // namespace velmorine::korvanta
