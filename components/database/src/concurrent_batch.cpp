#include <database/concurrent_batch.hpp>

#include <runtime/channel.hpp>

#include <boost/system/system_error.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velmorine::database {

namespace {

struct Finished {
  std::uint64_t id = 0;
  Result<void, DatabaseError> result;
};

// One outstanding statement: the strand it runs on and the signal that
// cancels it. The signal is shared with the statement's completion, which
// may come after the batch itself has answered.
struct Flight {
  asio::strand<asio::any_io_executor> strand;
  std::shared_ptr<asio::cancellation_signal> signal;
};

std::string exception_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

void cancel(const Flight& flight) {
  asio::post(flight.strand, [signal = flight.signal] { signal->emit(asio::cancellation_type::all); });
}

}  // namespace

awaitable<Result<void, DatabaseError>> run_concurrent_batch(StatementSource statements, std::size_t in_flight,
                                                            StatementRun run) {
  if (in_flight == 0) in_flight = 1;
  auto executor = co_await asio::this_coro::executor;
  auto finished = std::make_shared<runtime::Channel<Finished>>();
  std::unordered_map<std::uint64_t, Flight> flights;
  std::uint64_t next_id = 0;
  bool exhausted = false;
  std::optional<DatabaseError> failure;

  for (;;) {
    while (!failure && !exhausted && flights.size() < in_flight) {
      std::optional<std::string> sql = statements();
      if (!sql) {
        exhausted = true;
        break;
      }
      const std::uint64_t id = next_id++;
      Flight flight{asio::make_strand(executor), std::make_shared<asio::cancellation_signal>()};
      auto done = [finished, id, signal = flight.signal](std::exception_ptr e, Result<void, DatabaseError> result) {
        if (e) result = fail(DatabaseError::engine(exception_text(e)));
        finished->send(Finished{id, std::move(result)});
      };
      asio::co_spawn(flight.strand, run(std::move(*sql)),
                     asio::bind_cancellation_slot(flight.signal->slot(), std::move(done)));
      flights.emplace(id, std::move(flight));
    }
    if (flights.empty()) break;

    auto received = co_await finished->async_receive(asio::as_tuple(asio::use_awaitable));
    auto& [ec, item] = received;
    if (ec) {
      // The command itself was cancelled: so is every statement it started,
      // and it answers only once they have ended, so that nothing of the
      // batch reaches the server after its answer.
      for (const auto& entry : flights) cancel(entry.second);
      co_await asio::this_coro::reset_cancellation_state();
      while (!flights.empty()) {
        auto ended = co_await finished->async_receive(asio::as_tuple(asio::use_awaitable));
        if (auto& [rec, one] = ended; !rec && one) flights.erase(one->id);
      }
      throw boost::system::system_error(ec);
    }
    if (!item) break;  // never closed; kept for completeness
    flights.erase(item->id);
    if (!item->result && !failure) {
      failure = std::move(item->result.error());
      for (const auto& entry : flights) cancel(entry.second);
    }
  }
  if (failure) co_return fail(std::move(*failure));
  co_return Result<void, DatabaseError>();
}

}  // namespace velmorine::database
