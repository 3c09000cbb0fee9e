#include <net/stream.hpp>

namespace velmorine::net {

awaitable<Result<std::size_t, boost::system::error_code>> Stream::read_some(asio::mutable_buffer buffer) {
  auto [ec, n] = co_await async_read_some(buffer, asio::as_tuple(asio::use_awaitable));
  if (ec) co_return fail(ec);
  co_return n;
}

awaitable<Result<std::size_t, boost::system::error_code>> Stream::write_some(asio::const_buffer buffer) {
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
