#include "keys.hpp"

#include <runtime/base64.hpp>

#include <sstream>
#include <vector>

namespace velmorine::proxy::detail {
namespace {

// An OpenSSH-format key names its cipher right after the magic; PEM keys say
// ENCRYPTED in their armour or header.
bool looks_encrypted(const std::string& text) {
  if (text.find("ENCRYPTED") != std::string::npos) return true;
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  auto at = text.find(begin);
  if (at == std::string::npos) return false;
  auto end = text.find("-----END", at + begin.size());
  std::string body;
  for (char c : text.substr(at + begin.size(), end == std::string::npos ? std::string::npos : end - at - begin.size())) {
    if (!std::isspace(static_cast<unsigned char>(c))) body.push_back(c);
  }
  auto blob = runtime::base64_decode(body);
  if (!blob || blob->size() < 15 + 4) return false;
  std::string none = std::string("\0\0\0\4none", 8);
  return blob->compare(15, none.size(), none) != 0;
}

bool is_certificate_type(const std::string& word) { return word.ends_with("-cert-v01@openssh.com"); }

}  // namespace

Result<KeyPtr, ProxyError> decode_private_key(const std::string& text, const std::optional<std::string>& passphrase) {
  std::string key_text;
  std::string cert_type, cert_b64;
  {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      if (is_certificate_type(first) && !second.empty() && cert_b64.empty()) {
        cert_type = first;
        cert_b64 = second;
        continue;
      }
      key_text += line;
      key_text += '\n';
    }
  }
  if (key_text.find("PuTTY-User-Key-File-") != std::string::npos) {
    auto converted = ppk_to_openssh(key_text, passphrase);
    if (!converted) return fail(ProxyError::keys(std::move(converted.error())));
    key_text = std::move(*converted);
  } else if (!passphrase && looks_encrypted(key_text)) {
    return fail(ProxyError::keys("The key is encrypted"));
  }
  ssh_key key = nullptr;
  const char* pass = passphrase && !key_text.empty() ? passphrase->c_str() : nullptr;
  if (ssh_pki_import_privkey_base64(key_text.c_str(), pass, nullptr, nullptr, &key) != SSH_OK || key == nullptr) {
    return fail(ProxyError::keys(passphrase && looks_encrypted(key_text) ? "The key is corrupt" : "Could not read key"));
  }
  KeyPtr owned(key);
  if (!cert_b64.empty()) {
    ssh_key cert = nullptr;
    if (ssh_pki_import_cert_base64(cert_b64.c_str(), ssh_key_type_from_name(cert_type.c_str()), &cert) != SSH_OK) {
      return fail(ProxyError::keys("Could not read key"));
    }
    KeyPtr owned_cert(cert);
    if (ssh_pki_copy_cert_to_privkey(cert, key) != SSH_OK) {
      return fail(ProxyError::keys("the certificate does not belong to the key"));
    }
  }
  return owned;
}

}  // namespace velmorine::proxy::detail
