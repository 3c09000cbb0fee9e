// Private keys given as text: OpenSSH, PKCS#8, PEM PKCS#1 and SEC1 (libssh's
// decoder) and PuTTY key files; an OpenSSH certificate line that follows the
// key in the same text is presented with it.
#pragma once

#include <proxy/error.hpp>
#include <runtime/result.hpp>

#include <libssh/libssh.h>

#include <memory>
#include <optional>
#include <string>

namespace velmorine::proxy::detail {

struct KeyFree {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

// `SshKeys` with the decoder's text when the key cannot be read.
Result<KeyPtr, ProxyError> decode_private_key(const std::string& text, const std::optional<std::string>& passphrase);

// A PuTTY key file (versions 2 and 3, unencrypted or aes256-cbc) rewritten as
// an unencrypted OpenSSH private key text, or the reason it cannot be read.
Result<std::string, std::string> ppk_to_openssh(const std::string& text, const std::optional<std::string>& passphrase);

}  // namespace velmorine::proxy::detail
