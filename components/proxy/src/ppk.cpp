// PuTTY private key files, versions 2 and 3 (the published format): the
// header lines, the public and private blobs in base64, the optional
// aes256-cbc encryption (key from SHA-1 in version 2, from Argon2 in version
// 3) and the MAC over the whole key, checked before anything is used. The key
// is then written out as an unencrypted OpenSSH private key for libssh.
#include "keys.hpp"

#include <runtime/ascii_case.hpp>
#include <runtime/base64.hpp>
#include <runtime/hex.hpp>
#include <runtime/trim.hpp>

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string_view>

namespace velmorine::proxy::detail {
namespace {

using Bytes = std::string;

void put_u32(Bytes& out, std::uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}
void put_string(Bytes& out, std::string_view s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Reads the SSH wire encoding (uint32-prefixed strings and mpints).
struct Reader {
  std::string_view data;
  bool ok = true;
  std::string_view string() {
    if (data.size() < 4) {
      ok = false;
      return {};
    }
    auto p = reinterpret_cast<const unsigned char*>(data.data());
    std::uint32_t n = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    data.remove_prefix(4);
    if (data.size() < n) {
      ok = false;
      return {};
    }
    auto s = data.substr(0, n);
    data.remove_prefix(n);
    return s;
  }
};

struct PpkFile {
  int version = 0;
  std::string algorithm, encryption, comment;
  std::map<std::string, std::string> fields;
  Bytes public_blob, private_blob;
  std::string mac_hex;
};

Result<Bytes, std::string> read_lines_blob(std::istringstream& in, const std::string& header, const std::string& name) {
  std::string prefix = name + ": ";
  if (!header.starts_with(prefix)) return fail(std::string("Could not read key"));
  int count = 0;
  try {
    count = std::stoi(header.substr(prefix.size()));
  } catch (...) {
    return fail(std::string("Could not read key"));
  }
  if (count < 0 || count > 10000) return fail(std::string("Could not read key"));
  std::string b64, line;
  for (int i = 0; i < count; ++i) {
    if (!std::getline(in, line)) return fail(std::string("Could not read key"));
    line.resize(runtime::trim_end(line, " \r").size());
    b64 += line;
  }
  auto blob = runtime::base64_decode(b64);
  if (!blob) return fail(std::string("Base64 decoding error: invalid key data"));
  return *blob;
}

Result<PpkFile, std::string> parse(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  PpkFile f;
  auto next = [&]() -> bool {
    while (std::getline(in, line)) {
      line.resize(runtime::trim_end(line, " \r").size());
      if (!line.empty()) return true;
    }
    return false;
  };
  if (!next()) return fail(std::string("Could not read key"));
  for (int v : {2, 3}) {
    std::string magic = "PuTTY-User-Key-File-" + std::to_string(v) + ": ";
    if (line.starts_with(magic)) {
      f.version = v;
      f.algorithm = line.substr(magic.size());
    }
  }
  if (f.version == 0) return fail(std::string("Unsupported key type PuTTY key file version"));
  while (next()) {
    if (line.starts_with("Public-Lines: ")) {
      auto blob = read_lines_blob(in, line, "Public-Lines");
      if (!blob) return fail(blob.error());
      f.public_blob = std::move(*blob);
    } else if (line.starts_with("Private-Lines: ")) {
      auto blob = read_lines_blob(in, line, "Private-Lines");
      if (!blob) return fail(blob.error());
      f.private_blob = std::move(*blob);
    } else {
      auto colon = line.find(": ");
      if (colon == std::string::npos) return fail(std::string("Could not read key"));
      f.fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  f.encryption = f.fields["Encryption"];
  f.comment = f.fields["Comment"];
  f.mac_hex = f.fields["Private-MAC"];
  if (f.public_blob.empty() || f.private_blob.empty() || f.mac_hex.empty()) {
    return fail(std::string("Could not read key"));
  }
  return f;
}

Result<Bytes, std::string> from_hex(const std::string& text) {
  auto bytes = runtime::hex_decode(text);
  if (!bytes) return fail(std::string("Could not read key"));
  return std::move(*bytes);
}

Bytes sha1(std::string_view a) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(a.data()), a.size(), d);
  return Bytes(reinterpret_cast<char*>(d), sizeof d);
}

Result<Bytes, std::string> aes256_cbc_decrypt(const Bytes& key, const Bytes& iv, const Bytes& data) {
  if (data.size() % 16) return fail(std::string("The key is corrupt"));
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(data.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                      reinterpret_cast<const unsigned char*>(iv.data())) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                              reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
            EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return fail(std::string("The key is corrupt"));
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

// Decrypts the private blob when needed and checks the MAC over the file.
Result<Bytes, std::string> open_private(const PpkFile& f, const std::optional<std::string>& passphrase) {
  bool encrypted = f.encryption == "aes256-cbc";
  if (!encrypted && f.encryption != "none") return fail("Unknown key algorithm: " + f.encryption);
  if (encrypted && !passphrase) return fail(std::string("The key is encrypted"));
  std::string pass = encrypted ? *passphrase : std::string();

  Bytes cipher_key, iv(16, '\0'), mac_key;
  if (f.version == 2) {
    if (encrypted) {
      cipher_key = sha1(std::string("\0\0\0\0", 4) + pass) + sha1(std::string("\0\0\0\1", 4) + pass);
      cipher_key.resize(32);
    }
    mac_key = sha1("putty-private-key-file-mac-key" + pass);
  } else if (encrypted) {
    auto kind = f.fields.find("Key-Derivation");
    argon2_type type;
    if (kind == f.fields.end()) return fail(std::string("Could not read key"));
    if (kind->second == "Argon2id") {
      type = Argon2_id;
    } else if (kind->second == "Argon2i") {
      type = Argon2_i;
    } else if (kind->second == "Argon2d") {
      type = Argon2_d;
    } else {
      return fail("Unknown key algorithm: " + kind->second);
    }
    std::uint64_t memory = 0, passes = 0, lanes = 0;
    Bytes salt;
    try {
      memory = std::stoull(f.fields.at("Argon2-Memory"));
      passes = std::stoull(f.fields.at("Argon2-Passes"));
      lanes = std::stoull(f.fields.at("Argon2-Parallelism"));
      auto s = from_hex(f.fields.at("Argon2-Salt"));
      if (!s) return fail(s.error());
      salt = *s;
    } catch (...) {
      return fail(std::string("Could not read key"));
    }
    // A damaged or hostile file must not ask for unbounded memory or time:
    // the Korvanta client's ceilings (1 GiB, 1,000 passes, 64 lanes, and 8 GiB
    // of memory times passes, seconds of work at most).
    constexpr std::uint64_t max_memory = 1024 * 1024, max_passes = 1000, max_lanes = 64,
                            max_work = 8ull * 1024 * 1024;
    if (memory > max_memory || passes > max_passes || lanes == 0 || lanes > max_lanes ||
        memory * passes > max_work)
      return fail(std::string("Invalid parameters"));
    Bytes out(80, '\0');
    if (argon2_hash(static_cast<std::uint32_t>(passes), static_cast<std::uint32_t>(memory),
                    static_cast<std::uint32_t>(lanes), pass.data(), pass.size(), salt.data(), salt.size(), out.data(), out.size(),
                    nullptr, 0, type, ARGON2_VERSION_13) != ARGON2_OK) {
      return fail(std::string("Invalid parameters"));
    }
    cipher_key = out.substr(0, 32);
    iv = out.substr(32, 16);
    mac_key = out.substr(48, 32);
  }

  Bytes priv = f.private_blob;
  if (encrypted) {
    auto plain = aes256_cbc_decrypt(cipher_key, iv, priv);
    if (!plain) return fail(plain.error());
    priv = std::move(*plain);
  }
  Bytes mac_data;
  put_string(mac_data, f.algorithm);
  put_string(mac_data, f.encryption);
  put_string(mac_data, f.comment);
  put_string(mac_data, f.public_blob);
  put_string(mac_data, priv);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_len = 0;
  HMAC(f.version == 2 ? EVP_sha1() : EVP_sha256(), mac_key.data(), static_cast<int>(mac_key.size()),
       reinterpret_cast<const unsigned char*>(mac_data.data()), mac_data.size(), mac, &mac_len);
  std::string expected = runtime::hex_encode(std::span<const unsigned char>(mac, mac_len));
  std::string given = runtime::ascii_lowercase(f.mac_hex);
  if (expected.size() != given.size() || CRYPTO_memcmp(expected.data(), given.data(), given.size()) != 0) {
    return fail(std::string(encrypted ? "The key is corrupt (wrong passphrase?)" : "The key is corrupt"));
  }
  return priv;
}

// An mpint's magnitude as exactly `n` big-endian bytes.
Result<Bytes, std::string> fixed_be(std::string_view mpint, std::size_t n) {
  while (!mpint.empty() && mpint.front() == '\0') mpint.remove_prefix(1);
  if (mpint.size() > n) return fail(std::string("Invalid Ed25519 key data"));
  return Bytes(n - mpint.size(), '\0') + Bytes(mpint);
}

// The key-specific part of an OpenSSH private key section.
Result<Bytes, std::string> openssh_fields(const PpkFile& f, const Bytes& priv) {
  Reader pub{f.public_blob};
  Reader sec{priv};
  Bytes out;
  auto type = pub.string();
  if (!pub.ok || type != f.algorithm) return fail(std::string("The key is corrupt"));
  if (type == "ssh-rsa") {
    auto e = pub.string();
    auto n = pub.string();
    auto d = sec.string();
    auto p = sec.string();
    auto q = sec.string();
    auto iqmp = sec.string();
    if (!pub.ok || !sec.ok) return fail(std::string("The key is corrupt"));
    put_string(out, type);
    for (auto part : {n, e, d, iqmp, p, q}) put_string(out, part);
    return out;
  }
  if (type == "ssh-ed25519") {
    auto point = pub.string();
    auto secret = sec.string();
    if (!pub.ok || !sec.ok || point.size() != 32) return fail(std::string("Invalid Ed25519 key data"));
    auto seed = fixed_be(secret, 32);
    if (!seed) return fail(seed.error());
    put_string(out, type);
    put_string(out, point);
    put_string(out, *seed + Bytes(point));
    return out;
  }
  if (type.starts_with("ecdsa-sha2-")) {
    auto curve = pub.string();
    auto point = pub.string();
    auto d = sec.string();
    if (!pub.ok || !sec.ok) return fail(std::string("Invalid ECDSA key data"));
    put_string(out, type);
    put_string(out, curve);
    put_string(out, point);
    put_string(out, d);
    return out;
  }
  return fail("Unsupported key type " + std::string(type));
}

}  // namespace

Result<std::string, std::string> ppk_to_openssh(const std::string& text, const std::optional<std::string>& passphrase) {
  auto file = parse(text);
  if (!file) return fail(file.error());
  auto priv = open_private(*file, passphrase);
  if (!priv) return fail(priv.error());
  auto fields = openssh_fields(*file, *priv);
  if (!fields) return fail(fields.error());

  Bytes section;
  std::uint32_t check = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&check), sizeof check);
  put_u32(section, check);
  put_u32(section, check);
  section += *fields;
  put_string(section, file->comment);
  for (char pad = 1; section.size() % 8 != 0; ++pad) section.push_back(pad);

  Bytes blob("openssh-key-v1", 14);
  blob.push_back('\0');
  put_string(blob, "none");
  put_string(blob, "none");
  put_string(blob, "");
  put_u32(blob, 1);
  put_string(blob, file->public_blob);
  put_string(blob, section);
  OPENSSL_cleanse(priv->data(), priv->size());

  std::string b64 = runtime::base64_encode(blob);
  OPENSSL_cleanse(blob.data(), blob.size());
  OPENSSL_cleanse(section.data(), section.size());
  std::string pem = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 70) pem += b64.substr(i, 70) + "\n";
  pem += "-----END OPENSSH PRIVATE KEY-----\n";
  return pem;
}

}  // namespace velmorine::proxy::detail
