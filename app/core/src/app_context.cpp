#include <app/app_context.hpp>

namespace velmorine::app {

std::string_view update_public_key() {
  // minisign public key (Ed25519), base64 of its two-line text.
  return "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUNGNzM5NjJDNzEwNUIzMQpSV1F4V3hESFlqbjM3THh0SWJzOGtNVVNVTWhv"
         "ZVg2bUgwMWdZNEtGQ0NLQTFuVGNzM2VRZVlCSwo=";
}

}  // namespace velmorine::app
