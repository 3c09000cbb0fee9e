/*
 * Runs one typed line against a backend and wraps the answer as a `CommandOutput`. The line is
 * parsed, a write on a read-only connection is refused before the backend is called, and then the
 * one matching operation is awaited. An error from the parser or the backend is returned as it
 * came.
 */
#include "kv_console.hpp"

#include <kvdb/command.hpp>
#include <kvdb/encodings.hpp>

#include <re2/re2.h>

namespace velmorine::kvdb {

// A search reads the first page of at most this many keys, never the next.
constexpr std::uint64_t console_search_limit = 1000;

awaitable<Result<CommandOutput, KvError>> run_kv_console(KvBackend& backend, std::string ns, std::string line,
                                                         bool readonly, ConsoleStyle style) {
  auto parsed = parse_kv_command(line);
  if (!parsed) co_return fail(std::move(parsed.error()));
  KvCommand& cmd = *parsed;
  const bool writes =
      std::holds_alternative<KvCommand::Set>(cmd.command) || std::holds_alternative<KvCommand::Delete>(cmd.command);
  if (writes && readonly) co_return fail(KvError::read_only());

  if (auto* search = std::get_if<KvCommand::Search>(&cmd.command)) {
    std::optional<std::string> prefix = std::move(search->prefix);
    auto page = co_await backend.keys(ns, std::nullopt, console_search_limit, std::move(prefix));
    if (!page) co_return fail(std::move(page.error()));
    // The filter runs on the page already read, so a match beyond the first 1000 keys does not
    // appear.
    co_return CommandOutput{CommandOutput::Keys{filter_key_names(*page, search->filter.get())}};
  }
  if (auto* get = std::get_if<KvCommand::Get>(&cmd.command)) {
    Key key = Key::string(get->key);
    // `key` is passed without a move because the output below still needs it.
    auto out = co_await backend.get(std::move(ns), key);
    if (!out) co_return fail(std::move(out.error()));
    co_return CommandOutput{CommandOutput::Get{std::move(key), std::move(*out)}};
  }
  if (auto* set = std::get_if<KvCommand::Set>(&cmd.command)) {
    KvSetInput input{std::move(set->value), std::nullopt, std::nullopt, std::nullopt};
    // The guess reads `input.value`, so it must come before `input` is moved into the call.
    if (style.guess_content_type) input.s3 = S3Data{std::nullopt, guess_content_type(input.value), {}, {}};
    auto done = co_await backend.set(std::move(ns), Key::string(std::move(set->key)), std::move(input));
    if (!done) co_return fail(std::move(done.error()));
    co_return CommandOutput{CommandOutput::Done{}};
  }
  // Delete is the one command left here. `std::get` throws on any other, so a new command needs a
  // branch above, and a place in `writes` if it changes data.
  auto& del = std::get<KvCommand::Delete>(cmd.command);
  auto done = co_await backend.remove(std::move(ns), Key::string(std::move(del.key)));
  if (!done) co_return fail(std::move(done.error()));
  co_return CommandOutput{CommandOutput::Done{}};
}

}  // namespace velmorine::kvdb
