// SecretResolveError: why a secret reference could not be turned into its
// secret. Its display text is what the pages show (after "Secret resolve
// error: " for connect and test), so the texts are fixed byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmorine::secret_resolve {

struct SecretResolveError {
  // Declaration order is the order callers may rely on.
  enum class Kind {
    Io,                 // path, source
    FileTooLarge,       // path
    EnvNotFound,        // name
    EnvNotFoundInFile,  // file, name
    CommandFailed,      // command
    CommandTimeout,     // command
    CommandNoOutput,    // command
    CommandExitStatus,  // command, stderr_text, code
    DangerousCommand,   // command
    CommandOutputTooLarge,  // command
  };

  Kind kind = Kind::Io;
  std::string path;
  std::string source;  // the I/O error's own text
  std::string name;
  std::string file;
  std::string command;
  std::string stderr_text;           // complete, not trimmed
  std::optional<std::int32_t> code;  // none when the process had no exit code

  static SecretResolveError io(std::string path, std::string source);
  static SecretResolveError file_too_large(std::string path);
  static SecretResolveError env_not_found(std::string name);
  static SecretResolveError env_not_found_in_file(std::string file, std::string name);
  static SecretResolveError command_failed(std::string command);
  static SecretResolveError command_timeout(std::string command);
  static SecretResolveError command_no_output(std::string command);
  static SecretResolveError command_exit_status(std::string command, std::string stderr_text,
                                                std::optional<std::int32_t> code);
  static SecretResolveError dangerous_command(std::string command);
  static SecretResolveError command_output_too_large(std::string command);

  std::string message() const;

  bool operator==(const SecretResolveError&) const = default;
};

}  // namespace velmorine::secret_resolve
