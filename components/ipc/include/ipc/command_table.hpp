// The command table: one entry per command name, declared in one list.
//
//   CommandTable table{{
//       sync_command("set_connections_search",
//                    [&search](const CallInfo&, std::string value) { ...; return reply_null(); },
//                    text("value")),
//       async_command("show_settings_window", bind_front(&show_settings, &app), optional_text("tab")),
//   }};
//
// A synchronous body is called on the handler's thread:
//   CommandOutcome body(const CallInfo&, Args...)
// An asynchronous body is started as a detached task on the async runtime:
//   awaitable<CommandOutcome> body(CallInfo, Args...)   (parameters by value)
// Arguments are read in declaration order; the first that fails answers the
// argument error and the body does not run. Every accepted message is
// answered exactly once.
#pragma once

#include <ipc/arguments.hpp>
#include <ipc/invocation.hpp>
#include <ipc/outcome.hpp>
#include <runtime/asio.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmorine::ipc {

enum class CommandMode { Sync, Async };

// Sends an outcome through the reply channel.
void answer(Reply& reply, CommandOutcome outcome);

struct CommandEntry {
  std::string name;
  CommandMode mode;
  // Sync: reads the arguments, runs the body, answers. Async: starts the task
  // that does so, on the given executor.
  std::function<void(Invocation)> run_sync;
  std::function<void(asio::any_io_executor, Invocation)> start_async;
};

class CommandTable {
 public:
  explicit CommandTable(std::vector<CommandEntry> entries);
  // Exact, byte-for-byte match of the whole name.
  const CommandEntry* find(std::string_view name) const;
  const std::vector<CommandEntry>& entries() const { return entries_; }

 private:
  std::vector<CommandEntry> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

namespace detail {

template <class... Readers, std::size_t... I>
Result<std::tuple<arg_value_t<Readers>...>, CommandFailure> read_arguments(Invocation& inv,
                                                                        const std::tuple<Arg<Readers>...>& args,
                                                                        std::index_sequence<I...>) {
  std::tuple<std::optional<arg_value_t<Readers>>...> values;
  std::optional<CommandFailure> failure;
  // A comma fold runs left to right; after a failure no later key is read.
  auto step = [&](const auto& arg, auto& slot) {
    if (failure) return;
    auto r = read_argument(inv, arg);
    if (r) slot.emplace(std::move(*r));
    else failure = std::move(r.error());
  };
  (step(std::get<I>(args), std::get<I>(values)), ...);
  (void)step;  // no arguments: nothing to read
  if (failure) return fail(std::move(*failure));
  return std::tuple<arg_value_t<Readers>...>(std::move(*std::get<I>(values))...);
}

template <class... Readers>
Result<std::tuple<arg_value_t<Readers>...>, CommandFailure> read_arguments(Invocation& inv,
                                                                        const std::tuple<Arg<Readers>...>& args) {
  return read_arguments(inv, args, std::index_sequence_for<Readers...>{});
}

template <class Body, class... Readers>
struct AsyncSpec {
  Body body;
  std::tuple<Arg<Readers>...> args;
};

std::string unexpected_failure_text(const std::exception& e);

template <class Body, class... Readers>
awaitable<void> run_async(std::shared_ptr<const AsyncSpec<Body, Readers...>> spec, Invocation inv) {
  auto reply = inv.take_reply();
  CommandOutcome outcome = reply_null();
  try {
    auto values = read_arguments(inv, spec->args);
    if (!values) {
      outcome = fail(std::move(values.error()));
    } else {
      awaitable<CommandOutcome> body = std::apply(
          [&](auto&&... v) { return spec->body(inv.call(), std::move(v)...); }, std::move(*values));
      outcome = co_await std::move(body);
    }
  } catch (const std::exception& e) {
    // No failure may escape a detached task unanswered.
    outcome = fail(failure_text(unexpected_failure_text(e)));
  }
  if (reply) answer(*reply, std::move(outcome));
}

}  // namespace detail

template <class Body, class... Readers>
CommandEntry sync_command(std::string name, Body body, Arg<Readers>... args) {
  CommandEntry entry{std::move(name), CommandMode::Sync, {}, {}};
  entry.run_sync = [body = std::move(body), args = std::make_tuple(std::move(args)...)](Invocation inv) {
    auto reply = inv.take_reply();
    CommandOutcome outcome = reply_null();
    try {
      auto values = detail::read_arguments(inv, args);
      if (!values) outcome = fail(std::move(values.error()));
      else outcome = std::apply([&](auto&&... v) { return body(inv.call(), std::move(v)...); }, std::move(*values));
    } catch (const std::exception& e) {
      outcome = fail(failure_text(detail::unexpected_failure_text(e)));
    }
    if (reply) answer(*reply, std::move(outcome));
  };
  return entry;
}

template <class Body, class... Readers>
CommandEntry async_command(std::string name, Body body, Arg<Readers>... args) {
  CommandEntry entry{std::move(name), CommandMode::Async, {}, {}};
  auto spec = std::make_shared<const detail::AsyncSpec<Body, Readers...>>(
      detail::AsyncSpec<Body, Readers...>{std::move(body), std::make_tuple(std::move(args)...)});
  entry.start_async = [spec](asio::any_io_executor ex, Invocation inv) {
    asio::co_spawn(ex, detail::run_async(spec, std::move(inv)), asio::detached);
  };
  return entry;
}

}  // namespace velmorine::ipc
