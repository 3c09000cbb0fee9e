// What the pages may ask of the shell itself. The application's commands are
// not subject to it; every "shell:" operation is. The grant is written in the
// shell's permission vocabulary ("plugin:<component>|<operation>"): one
// capability whose window pattern is "*", the operations it allows, and the
// scopes that narrow file paths, HTTP request URLs and the URLs handed to the
// system's opener. Each of our page operations (page_operation_table.hpp)
// names the granted operation it performs; an operation that names none, or
// one outside the grant, is refused, and so is a URL outside its scope.
#pragma once

#include <json/value.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmorine::platform {

// The scope that narrows an operation's argument.
enum class GrantScope {
  None,       // the operation has nothing to narrow
  Path,       // file-system paths: "**", any path
  HttpUrl,    // the URL of an HTTP request: http(s), with or without a port
  OpenerUrl,  // a URL handed to the system: mailto:, tel:, http:, https:
};

// What one of our page operations is in the shell's vocabulary.
struct PageOperationGrant {
  std::string_view permission;  // "plugin:window|show"
  GrantScope scope = GrantScope::None;
};

// The one capability the pages get.
struct Capability {
  std::span<const std::string_view> windows;      // label patterns; "*" matches any text
  std::span<const std::string_view> permissions;  // every allowed operation, none denied
};

const Capability& page_capability();

// Whether `url` lies in `scope` (GrantScope::HttpUrl or OpenerUrl).
bool url_in_scope(GrantScope scope, std::string_view url);

// The refusal text when the page of window `label` may not call `operation`
// with `args` (the argument object); nothing when it may.
std::optional<std::string> page_grant_refusal(std::string_view label, std::string_view operation,
                                              const json::Value& args);

}  // namespace velmorine::platform
