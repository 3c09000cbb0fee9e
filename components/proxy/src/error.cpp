#include <proxy/error.hpp>

#include <cstring>

namespace velmorine::proxy {

std::string ProxyError::message() const {
  switch (kind) {
    case Kind::Io: return "Proxy IO error: " + text;
    case Kind::Ssh: return "SSH proxy error: " + text;
    case Kind::SshKeys: return "SSH proxy key error: " + text;
    case Kind::SshAgent: return "SSH Agent auth error: " + text;
    case Kind::AuthenticateFail: return "SSH proxy error: Authenticate failed";
  }
  return "SSH proxy error: " + text;
}

std::string os_error_text(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace velmorine::proxy
