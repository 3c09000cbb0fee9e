// A connection configuration as data.db stores it:
//   AES-256-GCM ciphertext of its JSON text | 16-byte tag | 12-byte nonce
// with a fresh nonce per sealing and no additional data. Pure functions: no
// store lock is needed, and no key or plaintext is ever logged.
#pragma once

#include <client_store/client.hpp>
#include <client_store/error.hpp>
#include <connection_config/connection_config.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace velmorine::client_store {

Result<std::vector<std::uint8_t>, CryptoError> encrypt_connection_config(const connection_config::ConnectionConfig& config,
                                                                         const ConfigKey& key);

Result<connection_config::ConnectionConfig, CryptoError> decrypt_connection_config(std::span<const std::uint8_t> stored,
                                                                                   const ConfigKey& key);

// The sealing itself, over any plaintext (the JSON step left out).
Result<std::vector<std::uint8_t>, CryptoError> seal(std::span<const std::uint8_t> plaintext, const ConfigKey& key);
Result<std::vector<std::uint8_t>, CryptoError> open_sealed(std::span<const std::uint8_t> stored, const ConfigKey& key);

}  // namespace velmorine::client_store
