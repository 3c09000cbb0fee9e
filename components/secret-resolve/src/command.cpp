/*
 * Runs one shell command on a pool thread and hands its outcome back to the awaiting coroutine.
 * The coroutine's completion handler travels with the work: it moves to the pool, where the
 * blocking capture runs, and is then posted back to its own executor and called there. A shared
 * stopper joins the two sides, so a cancellation of the awaiting task reaches a capture in
 * progress.
 */
#include "command.hpp"

#include <process/capture.hpp>

#include <memory>
#include <utility>

namespace velmorine::secret_resolve::detail {

namespace {

CommandOutcome outcome_of(process::Captured captured) {
  using From = process::Captured::Status;
  using To = CommandOutcome::Status;
  // The outcome starts as Failed, so a status that the switch does not name is still reported as a
  // failure.
  CommandOutcome outcome;
  switch (captured.status) {
    case From::Exited: outcome.status = To::Exited; break;
    case From::TimedOut: outcome.status = To::TimedOut; break;
    case From::Stopped: outcome.status = To::Cancelled; break;
    case From::OutputTooLarge: outcome.status = To::OutputTooLarge; break;
    case From::Failed: outcome.status = To::Failed; break;
  }
  outcome.code = captured.code;
  outcome.standard_output = std::move(captured.standard_output);
  outcome.standard_error = std::move(captured.standard_error);
  return outcome;
}

}  // namespace

awaitable<CommandOutcome> run_shell_command(asio::thread_pool& pool, std::string command,
                                            std::chrono::milliseconds limit, std::size_t output_limit) {
  // The one argument after "-c" is the whole command: the shell's own rules
  // apply to it, as the reference's user wrote it.
  process::Command shell{"/bin/sh", {"-c", std::move(command)}, {}, process::Command::Input::Inherit};
  // Shared, because the cancellation handler and the pool work both hold it and either may be the
  // last to let go.
  auto stopper = std::make_shared<process::Stopper>();
  auto initiate = [&pool, stopper, limit, output_limit](auto handler, process::Command cmd) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([stopper](asio::cancellation_type) { stopper->stop(); });
    }
    // Keeps the handler's executor from running out of work while the only activity is on the
    // pool.
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(pool, [h = std::move(handler), cmd = std::move(cmd), limit, output_limit, stopper, slot,
                      work = std::move(work)]() mutable {
      // Without a usable stopper no command is started, and the default outcome reads as Failed.
      CommandOutcome outcome = stopper->valid() ? outcome_of(process::capture(cmd, limit, output_limit, stopper.get()))
                                                : CommandOutcome{};
      auto home = work.get_executor();
      asio::post(home, [h = std::move(h), slot, outcome = std::move(outcome)]() mutable {
        // The slot is emptied before the handler resumes the coroutine, whose next operation may
        // use the same slot.
        if (slot.is_connected()) slot.clear();
        std::move(h)(std::move(outcome));
      });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(CommandOutcome)>(
      std::move(initiate), asio::use_awaitable, std::move(shell));
}

}  // namespace velmorine::secret_resolve::detail
