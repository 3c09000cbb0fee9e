// Failures of the URL facility and of the connection URL commands.
//
// The first group are the parser's own failures (their texts are what a page
// shows when a URL does not parse); the second group are the steps of
// encode_url that the URL refused.
#pragma once

#include <string_view>

namespace velmorine::url {

enum class UrlErrorKind {
  // Parser failures.
  EmptyHost,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  IdnaError,
  RelativeUrlWithoutBase,
  Overflow,
  // encode_url steps.
  InvalidScheme,
  CannotRemoveHost,
  InvalidIpHost,
  InvalidUsername,
  InvalidPassword,
  InvalidPortSetting,
};

struct UrlError {
  UrlErrorKind kind;

  // The display text, the whole text of the failure.
  std::string_view message() const noexcept;

  friend bool operator==(const UrlError&, const UrlError&) = default;
};

}  // namespace velmorine::url
