// The update check: the endpoint template filled in, the manifest fetched,
// and a release's bytes accepted only once their minisign signature
// (Ed25519, checked with libsodium) verifies against the application's key.
//
// Manifest (JSON): {"version": "3.2.0", "url": "...", "signature": "<the
// minisign signature file's text>", "notes": "..."}.
#pragma once

#include <platform/page_operations.hpp>
#include <runtime/result.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::app {

struct UpdaterSettings {
  std::string endpoint_template;  // with {{target}}, {{arch}}, {{current_version}}
  std::string public_key;         // base64 of the minisign public-key text
  std::string current_version;
};

UpdaterSettings default_updater_settings();

struct UpdateInfo {
  std::string version;
  std::string url;
  std::string signature;
  std::string notes;
};

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

std::string fill_endpoint(std::string_view templ, std::string_view target, std::string_view arch,
                          std::string_view current_version);
Result<MinisignKey, std::string> parse_public_key(std::string_view base64_text);
Result<void, std::string> verify_signature(const MinisignKey& key, std::string_view message,
                                           std::string_view signature_text);
// True when `candidate` is a higher major.minor.patch than `current`.
bool is_newer_version(std::string_view candidate, std::string_view current);

// An HTTP(S) GET; the body, or the error's text.
Result<std::string, std::string> http_get(const std::string& url);

// None when the endpoint names no newer version.
Result<std::optional<UpdateInfo>, std::string> check_for_update(const UpdaterSettings& settings);
// The release's bytes, returned only after their signature verified.
Result<std::string, std::string> download_update(const UpdaterSettings& settings, const UpdateInfo& info);

// The pages' "shell:updater_check" and "shell:updater_download_and_install".
void install_updater_operations(platform::PageOperations& operations, UpdaterSettings settings);

}  // namespace velmorine::app
