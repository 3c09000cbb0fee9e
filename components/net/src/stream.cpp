#include <net/stream.hpp>

namespace velmorine::net {

namespace {

bool would_block(const boost::system::error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again;
}

}  // namespace

awaitable<Result<std::size_t, boost::system::error_code>> Stream::read_some(asio::mutable_buffer buffer) {
  using Clock = std::chrono::steady_clock;
  const bool wait_first = answer_pending_;
  answer_pending_ = false;
  const bool watch = wait_first && impl_->moves_at_once();
  if (watch && answers_quick_) {
    // Watched for a bounded time: each look is one non-blocking read.
    const auto until = written_at_ + kAnswerWatch;
    do {
      boost::system::error_code ec;
      const std::size_t n = impl_->read_at_once(buffer, ec);
      if (!ec) co_return n;
      if (!would_block(ec)) co_return fail(ec);
    } while (Clock::now() < until);
  }
  if (!wait_first && at_once_run_ < kAtOnceRun && impl_->moves_at_once()) {
    boost::system::error_code ec;
    const std::size_t n = impl_->read_at_once(buffer, ec);
    if (!ec) {
      ++at_once_run_;
      co_return n;
    }
    if (!would_block(ec)) co_return fail(ec);
  }
  // Through the reactor: it reads at once itself when the bytes arrived
  // meanwhile, and otherwise waits for them without a race.
  at_once_run_ = 0;
  auto [ec, n] = co_await async_read_some(buffer, asio::as_tuple(asio::use_awaitable));
  if (watch) answers_quick_ = Clock::now() - written_at_ <= kAnswerWatch;
  if (ec) co_return fail(ec);
  co_return n;
}

awaitable<Result<std::size_t, boost::system::error_code>> Stream::write_some(asio::const_buffer buffer) {
  answer_pending_ = true;
  if (impl_->moves_at_once()) written_at_ = std::chrono::steady_clock::now();
  if (at_once_run_ < kAtOnceRun && impl_->moves_at_once()) {
    boost::system::error_code ec;
    const std::size_t n = impl_->write_at_once(buffer, ec);
    if (!ec) {
      ++at_once_run_;
      co_return n;
    }
    if (!would_block(ec)) co_return fail(ec);
  }
  at_once_run_ = 0;
  auto [ec, n] = co_await async_write_some(buffer, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return fail(ec);
  co_return n;
}

awaitable<Result<void, boost::system::error_code>> Stream::shutdown() {
  auto [ec] = co_await async_shutdown(asio::as_tuple(asio::use_awaitable));
  if (ec) co_return fail(ec);
  co_return Result<void, boost::system::error_code>{};
}

}  // namespace velmorine::net
