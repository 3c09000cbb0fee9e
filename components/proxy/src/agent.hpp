// The SSH agent's socket and its identity list.
#pragma once

#include <proxy/error.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <string>

namespace velmorine::proxy::detail {

// A connected socket to the agent at `path` (a Unix socket), or `SshKeys`
// with the system's text.
Result<int, ProxyError> connect_agent(const std::string& path);

// How many identities the agent holds (SSH agent protocol, request 11);
// `SshKeys` when the list cannot be asked for, read or parsed. An answer of
// another kind counts as none.
Result<std::size_t, ProxyError> agent_identity_count(int fd);

}  // namespace velmorine::proxy::detail
