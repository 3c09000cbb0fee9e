/*
 * Turns a reference text into its secret by checking the prefix and giving the trimmed remainder
 * to the matching resolver. File reads and commands run on the blocking pool while the coroutine
 * waits; environment lookups and dotenv parsing run in the coroutine itself. Each resolver turns
 * its failures into a SecretResolveError that carries the path, variable name or command
 * concerned. Text without a known prefix comes back whole.
 */
#include <secret_resolve/secret_reference.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>


#include <runtime/blocking.hpp>
#include <runtime/files.hpp>
#include <runtime/ids.hpp>
#include <secret_resolve/dotenv.hpp>

#include "command.hpp"
#include "text.hpp"

namespace velmorine::secret_resolve {

namespace {

using Resolved = Result<std::string, SecretResolveError>;

// Text when there is no blocking pool to run the read on at all.
constexpr const char* no_background_pool = "background task failed";
constexpr const char* not_utf8 = "stream did not contain valid UTF-8";

// A secret file is read whole, but only a regular file of at most the limit
// (a FIFO without a writer would block forever, a device could be endless).
struct SecretFileRead {
  enum class Outcome { Read, TooLarge, Failed } outcome = Outcome::Failed;
  // Holds the file's contents after Read and the error text after Failed; it is empty after
  // TooLarge.
  std::string contents_or_error;
};

// The contents are not checked for UTF-8 here, because the dotenv reader skips bad lines one by
// one and a single one must not fail the whole file.
SecretFileRead read_bounded_file(const std::string& path) {
  auto read = runtime::read_regular_file(path, max_secret_file_bytes);
  if (read) return {SecretFileRead::Outcome::Read, std::move(*read)};
  if (read.error().kind == runtime::FileError::Kind::TooLarge) return {SecretFileRead::Outcome::TooLarge, {}};
  return {SecretFileRead::Outcome::Failed, read.error().text()};
}

SecretFileRead read_secret_file(const std::string& path) {
  auto read = read_bounded_file(path);
  // Here the whole file is the secret, so one malformed sequence turns the read into a failure.
  if (read.outcome == SecretFileRead::Outcome::Read && !detail::is_valid_utf8(read.contents_or_error)) {
    return {SecretFileRead::Outcome::Failed, not_utf8};
  }
  return read;
}

Resolved resolve_env(std::string name) {
  const char* value = std::getenv(name.c_str());
  // A value that is not UTF-8 is reported just like a missing variable. A variable set to empty
  // text is found and resolves to an empty secret.
  if (value == nullptr || !detail::is_valid_utf8(value)) return fail(SecretResolveError::env_not_found(std::move(name)));
  return std::string(value);
}

// The blocking steps capture only a pointer into this frame: g++ 12 destroys
// a capturing lambda's members twice when the lambda is a temporary of a
// co_await expression, and the frame outlives the step because the step's
// completion is what resumes it.
awaitable<Resolved> resolve_dotenv(std::string path, std::string name, ResolveContext context) {
  if (context.blocking_pool == nullptr) co_return fail(SecretResolveError::io(std::move(path), no_background_pool));
  auto read = co_await runtime::run_blocking(*context.blocking_pool, [p = &path] { return read_bounded_file(*p); });
  // Failure has two layers: this one means the blocking step gave no result, while the switch
  // below handles what the read itself reported.
  if (!read) co_return fail(SecretResolveError::io(std::move(path), read.error().message()));
  switch (read->outcome) {
    case SecretFileRead::Outcome::TooLarge: co_return fail(SecretResolveError::file_too_large(std::move(path)));
    case SecretFileRead::Outcome::Failed:
      co_return fail(SecretResolveError::io(std::move(path), std::move(read->contents_or_error)));
    case SecretFileRead::Outcome::Read: break;
  }
  auto value = find_dotenv_value(read->contents_or_error, name);
  if (!value) co_return fail(SecretResolveError::env_not_found_in_file(std::move(path), std::move(name)));
  co_return std::move(*value);
}

awaitable<Resolved> resolve_file(std::string path, ResolveContext context) {
  if (context.blocking_pool == nullptr) co_return fail(SecretResolveError::io(std::move(path), no_background_pool));
  auto read = co_await runtime::run_blocking(*context.blocking_pool, [p = &path] { return read_secret_file(*p); });
  if (!read) co_return fail(SecretResolveError::io(std::move(path), read.error().message()));
  switch (read->outcome) {
    case SecretFileRead::Outcome::TooLarge: co_return fail(SecretResolveError::file_too_large(std::move(path)));
    case SecretFileRead::Outcome::Failed:
      co_return fail(SecretResolveError::io(std::move(path), std::move(read->contents_or_error)));
    case SecretFileRead::Outcome::Read: break;
  }
  // Only the end is trimmed, so leading white space stays part of the secret. A file of nothing
  // but white space gives an empty secret, not an error.
  co_return std::string(detail::trim_end(read->contents_or_error));
}

awaitable<Resolved> resolve_exec(std::string command, ResolveContext context) {
  // The refusal comes before the pool check, so a refused command gets the same error with or
  // without a pool.
  if (is_dangerous_command(command)) co_return fail(SecretResolveError::dangerous_command(std::move(command)));
  if (context.blocking_pool == nullptr) co_return fail(SecretResolveError::command_failed(std::move(command)));
  // The command is passed as a copy because the error cases below still need its text.
  auto outcome = co_await detail::run_shell_command(*context.blocking_pool, command, context.command_limit,
                                                    static_cast<std::size_t>(max_secret_file_bytes));
  using Status = detail::CommandOutcome::Status;
  switch (outcome.status) {
    case Status::TimedOut: co_return fail(SecretResolveError::command_timeout(std::move(command)));
    case Status::OutputTooLarge: co_return fail(SecretResolveError::command_output_too_large(std::move(command)));
    case Status::Failed:
    case Status::Cancelled: co_return fail(SecretResolveError::command_failed(std::move(command)));
    case Status::Exited: break;
  }
  // Comparing with an optional holding 0 makes a missing code count as a failure too.
  if (outcome.code != std::optional<std::int32_t>(0)) {
    co_return fail(SecretResolveError::command_exit_status(
        std::move(command), velmorine::runtime::utf8_lossy(outcome.standard_error), outcome.code));
  }
  std::string output = velmorine::runtime::utf8_lossy(outcome.standard_output);
  // trim_end returns a prefix of its argument, so its size is the length to keep: "abc\n" shrinks
  // from 4 bytes to 3.
  output.resize(detail::trim_end(output).size());
  // Tested after trimming, so a command that prints only a line break counts as having no output.
  if (output.empty()) co_return fail(SecretResolveError::command_no_output(std::move(command)));
  co_return output;
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool is_dangerous_command(std::string_view command) {
  for (std::string_view name : dangerous_commands) {
    if (!starts_with(command, name)) continue;
    std::string_view after = command.substr(name.size());
    // Trimming shortens the remainder only if it begins with white space. For "rmdir x" the name
    // "rm" leaves "dir x" and does not match, so the loop goes on and "rmdir" matches.
    if (after.empty() || detail::trim_start(after).size() != after.size()) return true;
  }
  return false;
}

awaitable<Result<std::string, SecretResolveError>> resolve_secret_reference(std::string text,
                                                                            ResolveContext context) {
  // The view points into `text`, which lives in this coroutine's frame; the resolvers get strings
  // of their own.
  std::string_view body = detail::trim_start(text);
  if (starts_with(body, "env:")) {
    std::string_view rest = body.substr(4);
    // The first '#' divides path from name, so a path cannot contain one: "env:a#b#c" means the
    // key "b#c" in the file "a".
    std::size_t hash = rest.find('#');
    if (hash == std::string_view::npos) co_return resolve_env(std::string(detail::trim(rest)));
    std::string path(detail::trim(rest.substr(0, hash)));
    std::string name(detail::trim(rest.substr(hash + 1)));
    co_return co_await resolve_dotenv(std::move(path), std::move(name), context);
  }
  if (starts_with(body, "file:")) {
    co_return co_await resolve_file(std::string(detail::trim(body.substr(5))), context);
  }
  if (starts_with(body, "exec:")) {
    co_return co_await resolve_exec(std::string(detail::trim(body.substr(5))), context);
  }
  // Returns the original text and not `body`, so leading white space survives in a plain secret.
  co_return text;
}

}  // namespace velmorine::secret_resolve
