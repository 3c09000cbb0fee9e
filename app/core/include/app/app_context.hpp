// The application's identity and the settings it is started with, fixed when
// it is built. Nothing here changes while the program runs.
#pragma once

#include <string_view>

namespace velmorine::app {

struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view package_name;
  std::string_view internal_name;
};

inline constexpr AppIdentity kAppIdentity{
    .product_name = "Velmorine",
    .version = "3.1.5",
    .identifier = "app.velmorine.desktop",
    .package_name = "Velmorine",
    .internal_name = "velmorine",
};

inline constexpr int kVersionMajor = 3, kVersionMinor = 1, kVersionPatch = 5;

// The update endpoint template and the key its releases are signed with (the
// minisign public-key text, base64-encoded as a whole).
inline constexpr std::string_view kUpdateEndpointTemplate =
    "https://updates.velmorine.app/release/{{target}}/{{arch}}/{{current_version}}";
std::string_view update_public_key();

// This build is portable: it never installs updates over itself.
inline constexpr bool kIsPortable = true;

// Every window's title until its page sets its own.
inline constexpr std::string_view kProductTitle = "Velmorine";

}  // namespace velmorine::app
