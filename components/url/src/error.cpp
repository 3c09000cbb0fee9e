/*
 * Maps an error kind to a fixed English text. The wording depends on the kind alone, so no detail
 * of the rejected input reaches the message.
 */
#include <url/error.hpp>

namespace velmorine::url {

// The returned view refers to a string literal, so it stays valid after the error object is gone.
std::string_view UrlError::message() const noexcept {
  switch (kind) {
    case UrlErrorKind::EmptyHost: return "empty host";
    case UrlErrorKind::InvalidPort: return "invalid port number";
    case UrlErrorKind::InvalidIpv4Address: return "invalid IPv4 address";
    case UrlErrorKind::InvalidIpv6Address: return "invalid IPv6 address";
    case UrlErrorKind::InvalidDomainCharacter: return "invalid domain character";
    case UrlErrorKind::IdnaError: return "invalid international domain name";
    case UrlErrorKind::RelativeUrlWithoutBase: return "relative URL without a base";
    case UrlErrorKind::Overflow: return "URLs more than 4 GB are not supported";
    case UrlErrorKind::InvalidScheme: return "Invalid URL Scheme";
    case UrlErrorKind::CannotRemoveHost: return "Cannot set host to empty";
    case UrlErrorKind::InvalidIpHost: return "Invalid IP Host";
    case UrlErrorKind::InvalidUsername: return "Invalid URL Username";
    case UrlErrorKind::InvalidPassword: return "Invalid URL Password";
    case UrlErrorKind::InvalidPortSetting: return "Invalid URL Port";
  }
  // Reached when kind matches no case above, such as an enumerator that has no text of its own.
  return "invalid URL";
}

}  // namespace velmorine::url
