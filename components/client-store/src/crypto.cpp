/*
 * Encrypts and authenticates byte strings with AES-256-GCM, and does the same for connection
 * configs by way of their JSON text. seal writes one buffer laid out as ciphertext, tag, nonce,
 * and open_sealed takes it apart by counting back from the end, so the two must change together.
 * Buffers that held plaintext are wiped once they are no longer needed.
 */
#include <client_store/crypto.hpp>
#include <connection_config/read.hpp>
#include <connection_config/write.hpp>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <string_view>

namespace velmorine::client_store {

namespace {

constexpr std::size_t kTagSize = 16;
constexpr std::size_t kNonceSize = 12;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

CryptoError error(CryptoError::Kind kind) { return CryptoError{kind, {}}; }

}  // namespace

// The result is 28 bytes longer than the input. For 100 bytes of plaintext, bytes 0 to 99 are
// ciphertext, 100 to 115 the tag and 116 to 127 the nonce.
Result<std::vector<std::uint8_t>, CryptoError> seal(std::span<const std::uint8_t> plaintext, const ConfigKey& key) {
  std::vector<std::uint8_t> out(plaintext.size() + kTagSize + kNonceSize);
  std::uint8_t* nonce = out.data() + plaintext.size() + kTagSize;
  // Drawn anew for each call, straight into its place in the output: GCM loses its protection if a
  // nonce repeats under the same key. Equal plaintexts therefore seal to different bytes.
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) return fail(error(CryptoError::Kind::Encrypt));
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The cipher is chosen first, then the nonce length, and only then are key and nonce loaded,
  // because the length has to be set before the nonce is read.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
    return fail(error(CryptoError::Kind::Encrypt));
  // An empty plaintext skips this step and seals to the tag and nonce alone.
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1)
    return fail(error(CryptoError::Kind::Encrypt));
  // GCM has no padding, so the final step writes nothing here; it completes the tag, which can be
  // fetched only afterwards.
  unsigned char rest[16];
  if (EVP_EncryptFinal_ex(ctx.get(), rest, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out.data() + plaintext.size()) != 1)
    return fail(error(CryptoError::Kind::Encrypt));
  return out;
}

Result<std::vector<std::uint8_t>, CryptoError> open_sealed(std::span<const std::uint8_t> stored, const ConfigKey& key) {
  // Also keeps the unsigned subtraction below from wrapping: 27 bytes are refused, while 28 are a
  // sealed empty plaintext.
  if (stored.size() < kTagSize + kNonceSize) return fail(error(CryptoError::Kind::EncryptedData));
  const std::size_t n = stored.size() - kTagSize - kNonceSize;
  const std::uint8_t* tag = stored.data() + n;
  const std::uint8_t* nonce = tag + kTagSize;
  std::vector<std::uint8_t> plain(n);
  auto refuse = [&] {
    // Nothing decrypted may outlive a failed authentication.
    if (!plain.empty()) OPENSSL_cleanse(plain.data(), plain.size());
    return fail(error(CryptoError::Kind::Decrypt));
  };
  Cipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1)
    return refuse();
  if (n > 0 && EVP_DecryptUpdate(ctx.get(), plain.data(), &len, stored.data(), static_cast<int>(n)) != 1) return refuse();
  // The expected tag must be set before the final step that checks it. The cast is there because
  // the call takes a non-const pointer; setting a tag only reads from it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          const_cast<std::uint8_t*>(tag)) != 1)
    return refuse();
  // The final step compares the tags in constant time.
  unsigned char rest[16];
  // Until this succeeds the bytes in plain are unauthenticated, so they are returned only after
  // it.
  if (EVP_DecryptFinal_ex(ctx.get(), rest, &len) != 1) return refuse();
  return plain;
}

Result<std::vector<std::uint8_t>, CryptoError> encrypt_connection_config(const connection_config::ConnectionConfig& config,
                                                                         const ConfigKey& key) {
  std::string text = connection_config::serialize_connection_config(config);
  auto sealed = seal(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), key);
  // Wiped before the result is looked at, so a failed seal leaves no clear text either.
  OPENSSL_cleanse(text.data(), text.size());
  return sealed;
}

Result<connection_config::ConnectionConfig, CryptoError> decrypt_connection_config(std::span<const std::uint8_t> stored,
                                                                                   const ConfigKey& key) {
  auto plain = open_sealed(stored, key);
  if (!plain) return fail(plain.error());
  auto config = connection_config::connection_config_from_json(
      std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
  if (!plain->empty()) OPENSSL_cleanse(plain->data(), plain->size());
  // Kind Json tells the caller that the bytes did decrypt and only their content was not a valid
  // config.
  if (!config) return fail(CryptoError{CryptoError::Kind::Json, config.error().message()});
  return std::move(*config);
}

}  // namespace velmorine::client_store
