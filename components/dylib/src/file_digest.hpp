// The SHA-256 of an open file, read from its start through the descriptor.
#pragma once

#include <dylib/error.hpp>
#include <runtime/result.hpp>

#include <string>

namespace velmorine::dylib {

// 64 lower-case hex characters; Io when a read fails.
Result<std::string, DriverError> file_sha256(int fd);

// strerror(errno) of `code`, for the Io texts.
std::string errno_text(int code);

}  // namespace velmorine::dylib
