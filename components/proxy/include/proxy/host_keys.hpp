// The SSH servers' host keys, recorded on first use (trust on first use, in
// OpenSSH's "accept-new" form): one key per (host, port), kept across runs in
// a file in OpenSSH's known_hosts format, so that a user can read it, and clear
// the record of a server whose key changed legitimately with any editor or with
//   ssh-keygen -R '[host]:port' -f <data dir>/known_hosts
// (port 22 is written as the bare host, as OpenSSH does).
//
// The file is read afresh on every check, so such an edit takes effect at the
// next connection without a restart. One lock serialises every check and
// recording in the process, so two sessions meeting a new server at once record
// one key and compare against it.
#pragma once

#include <runtime/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmorine::proxy {

struct HostKey {
  std::string type;    // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
  std::string base64;  // the public key blob, base64
  bool operator==(const HostKey&) const = default;
};

enum class HostKeyVerdict { Known, Recorded, Changed };

struct HostKeyCheck {
  HostKeyVerdict verdict;
  std::optional<HostKey> recorded;  // set for Changed
};

// Where the records live. An empty path keeps them in memory only (tools and
// tests that pass no data directory). Set once at start-up.
void set_host_key_file(std::filesystem::path file);

// Looks up (host, port); records `offered` when there is no entry. A file that
// cannot be read or written is an error: a key that cannot be checked or
// recorded is never trusted silently.
Result<HostKeyCheck, std::string> check_host_key(const std::string& host, std::uint16_t port, const HostKey& offered);

// Removes the record of (host, port); true when there was one.
Result<bool, std::string> forget_host_key(const std::string& host, std::uint16_t port);

// "[host]:port", or the bare host for port 22.
std::string known_hosts_name(const std::string& host, std::uint16_t port);

// "SHA256:" and the unpadded base64 of the blob's SHA-256, as ssh-keygen -l shows.
std::string host_key_fingerprint(const HostKey& key);

}  // namespace velmorine::proxy
