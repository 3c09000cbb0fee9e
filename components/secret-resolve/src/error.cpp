/*
 * Builds SecretResolveError values and renders them as display text. Each factory sets the kind
 * and the fields that this kind's message prints, moving its by-value arguments in, and leaves the
 * other fields empty. message() chooses the text by kind alone, so a new kind needs a factory, a
 * case there and a match between the fields the two use.
 */
#include <secret_resolve/error.hpp>

#include <utility>

namespace velmorine::secret_resolve {

namespace {
// Fields that a factory does not set keep their defaults. This matters for the defaulted
// comparison, which looks at every field and not just at those the kind uses.
SecretResolveError make(SecretResolveError::Kind kind) {
  SecretResolveError e;
  e.kind = kind;
  return e;
}

// An exit code of 2 becomes "Some(2)" and a missing one becomes "None", so a process without a
// code is not mistaken for one that returned a number.
std::string optional_code_text(const std::optional<std::int32_t>& code) {
  return code ? "Some(" + std::to_string(*code) + ")" : std::string("None");
}
}  // namespace

SecretResolveError SecretResolveError::io(std::string path, std::string source) {
  auto e = make(Kind::Io);
  e.path = std::move(path);
  e.source = std::move(source);
  return e;
}
SecretResolveError SecretResolveError::file_too_large(std::string path) {
  auto e = make(Kind::FileTooLarge);
  e.path = std::move(path);
  return e;
}
SecretResolveError SecretResolveError::env_not_found(std::string name) {
  auto e = make(Kind::EnvNotFound);
  e.name = std::move(name);
  return e;
}
SecretResolveError SecretResolveError::env_not_found_in_file(std::string file, std::string name) {
  auto e = make(Kind::EnvNotFoundInFile);
  e.file = std::move(file);
  e.name = std::move(name);
  return e;
}
SecretResolveError SecretResolveError::command_failed(std::string command) {
  auto e = make(Kind::CommandFailed);
  e.command = std::move(command);
  return e;
}
SecretResolveError SecretResolveError::command_timeout(std::string command) {
  auto e = make(Kind::CommandTimeout);
  e.command = std::move(command);
  return e;
}
SecretResolveError SecretResolveError::command_no_output(std::string command) {
  auto e = make(Kind::CommandNoOutput);
  e.command = std::move(command);
  return e;
}
SecretResolveError SecretResolveError::command_exit_status(std::string command, std::string stderr_text,
                                                           std::optional<std::int32_t> code) {
  auto e = make(Kind::CommandExitStatus);
  e.command = std::move(command);
  e.stderr_text = std::move(stderr_text);
  e.code = code;
  return e;
}
SecretResolveError SecretResolveError::dangerous_command(std::string command) {
  auto e = make(Kind::DangerousCommand);
  e.command = std::move(command);
  return e;
}

SecretResolveError SecretResolveError::command_output_too_large(std::string command) {
  auto e = make(Kind::CommandOutputTooLarge);
  e.command = std::move(command);
  return e;
}

std::string SecretResolveError::message() const {
  switch (kind) {
    case Kind::Io: return "IO error for `" + path + "`: " + source;
    case Kind::FileTooLarge: return "File too large: `" + path + "`";
    case Kind::EnvNotFound: return "Environment variable `" + name + "` not found";
    case Kind::EnvNotFoundInFile:
      return "Environment variable `" + name + "` not found in file `" + file + "`";
    case Kind::CommandFailed: return "Failed to run command: `" + command + "`";
    case Kind::CommandTimeout: return "Command timed out: `" + command + "`";
    case Kind::CommandNoOutput: return "Command produced no output: `" + command + "`";
    // The standard error text goes in as it was stored, line breaks included, so this message can
    // span several lines.
    case Kind::CommandExitStatus:
      return "Command exited with non-zero status: code: `" + optional_code_text(code) + "`, stderr: `" +
             stderr_text + "`, command: `" + command + "`";
    case Kind::DangerousCommand: return "Dangerous command not allowed: `" + command + "`";
    case Kind::CommandOutputTooLarge:
      // The number is written out here, so it must change together with max_secret_file_bytes,
      // which resolve_exec passes as the output limit.
      return "Command output too large (more than 1048576 bytes): `" + command + "`";
  }
  // Reached only if kind holds a value outside the enumerators; every named kind returns above.
  return {};
}

}  // namespace velmorine::secret_resolve
