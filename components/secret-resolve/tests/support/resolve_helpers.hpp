// Runs resolutions to completion from a test's own thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <secret_resolve/connection_resolve.hpp>
#include <secret_resolve/secret_reference.hpp>

namespace velmorine::secret_resolve::testing {

// A short command limit keeps the timeout tests quick; the product uses 30 s.
inline constexpr std::chrono::milliseconds test_command_limit{1500};

runtime::Runtime& test_runtime();

inline ResolveContext test_context(std::chrono::milliseconds limit = test_command_limit) {
  return ResolveContext{&test_runtime().blocking_pool(), limit};
}

Result<std::string, SecretResolveError> resolve(const std::string& text,
                                                std::chrono::milliseconds limit = test_command_limit);

Result<connection_config::ConnectionConfig, SecretResolveError> resolve_config(
    const connection_config::ConnectionConfig& config);

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace velmorine::secret_resolve::testing
