/*
 * Runs one line typed in the console and returns its answer as display text with a debug form. The
 * line is split into words, and the refusals come first, before a connection is needed. The
 * command then follows a SELECT on the client of the given database, with its own limits on reply
 * size and idle time.
 */
#include "redis_backend.hpp"
#include "redis_convert.hpp"

#include <unicode/unistr.h>

namespace velmorine::kvdb {

using resp::Command;

namespace {

// Full Unicode case mapping, so no spelling of SELECT slips through.
std::string upper(const std::string& word) {
  std::string out;
  // Plain ASCII mapping would miss the long s in "ſelect", which becomes "SELECT" here.
  icu::UnicodeString::fromUTF8(word).toUpper().toUTF8String(out);
  return out;
}

constexpr std::uint64_t console_reply_limit = 16ull << 20;
// The console may run slow commands (KEYS on a large database).
constexpr std::chrono::milliseconds console_idle{30000};

}  // namespace

awaitable<Result<CommandOutput, KvError>> RedisBackend::run_command(std::string ns, std::string command, bool) {
  auto words = split_command_line(command);
  if (words.empty()) co_return fail(KvError::empty_command());
  // The client is shared by all work on this database, so a typed SELECT must not move it to
  // another.
  if (upper(words[0]) == "SELECT") co_return fail(KvError::message(std::string(select_refused_text)));
  // Judged from the stored configuration, not from what the page sends.
  if (readonly_ && writes(words)) co_return fail(KvError::read_only());
  auto client = co_await client_for(ns);
  if (!client) co_return fail(std::move(client.error()));
  Command user(words[0]);
  // The words are moved out here, so the checks above have to come first.
  for (std::size_t i = 1; i < words.size(); ++i) user.arg(std::move(words[i]));
  std::vector<Command> cmds;
  cmds.push_back(std::move(Command("SELECT").arg(ns)));
  cmds.push_back(std::move(user));
  resp::ParseLimits limits;
  limits.max_reply_bytes = console_reply_limit;
  auto replies = co_await (*client)->request(std::move(cmds), limits, console_idle);
  if (!replies) co_return fail(redis_convert::redis_error(std::move(replies.error())));
  // Index 0 answers our own SELECT; the user's answer is the second.
  resp::Reply reply = std::move((*replies)[1]);
  // A bare OK has nothing to display and is reported as done.
  if (reply.kind == resp::ReplyKind::Okay) co_return CommandOutput{CommandOutput::Done{}};
  ConsoleValue value = redis_value_to_text(std::move(reply));
  std::string debug = kvdb::debug_text(value);
  auto shown = display_form(value);
  if (!shown) co_return fail(std::move(shown.error()));
  co_return CommandOutput{CommandOutput::RedisResponse{std::move(*shown), std::move(debug)}};
}

}  // namespace velmorine::kvdb
