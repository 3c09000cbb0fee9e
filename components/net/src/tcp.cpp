#include <net/tcp.hpp>

#include <runtime/abort_signal.hpp>
#include <runtime/abort_wait.hpp>

namespace velmorine::net {
namespace {

class TcpStream final : public StreamImpl {
 public:
  explicit TcpStream(asio::ip::tcp::socket socket)
      : socket_(std::move(socket)), fence_(std::make_shared<runtime::SocketFence>(socket_.native_handle())) {
    // Non-blocking, so the immediate calls below never wait; the reactor's
    // own operations are unaffected.
    boost::system::error_code ec;
    socket_.non_blocking(true, ec);
    at_once_ = !ec;
  }

  asio::any_io_executor get_executor() override { return socket_.get_executor(); }
  void async_read_some(asio::mutable_buffer buffer, ReadHandler handler) override {
    socket_.async_read_some(buffer, std::move(handler));
  }
  void async_write_some(asio::const_buffer buffer, WriteHandler handler) override {
    socket_.async_write_some(buffer, std::move(handler));
  }
  void async_shutdown(ShutdownHandler handler) override {
    boost::system::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    asio::post(socket_.get_executor(), [h = std::move(handler), ec]() mutable { std::move(h)(ec); });
  }
  ~TcpStream() override { fence_->retire(); }
  void close() override {
    fence_->retire();  // before the descriptor's number can be handed out again
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
  std::function<void()> ender() override { return runtime::SocketFence::ender(fence_); }
  bool moves_at_once() const override { return at_once_; }
  std::size_t read_at_once(asio::mutable_buffer buffer, boost::system::error_code& ec) override {
    return socket_.read_some(buffer, ec);
  }
  std::size_t write_at_once(asio::const_buffer buffer, boost::system::error_code& ec) override {
    return socket_.write_some(buffer, ec);
  }

 private:
  asio::ip::tcp::socket socket_;
  std::shared_ptr<runtime::SocketFence> fence_;
  bool at_once_ = false;
};

// Splits "host:port" / "[v6]:port" back into the resolver's host part.
std::string resolver_host(const std::string& text) {
  auto colon = text.rfind(':');
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

std::string address_text(std::string_view host, std::uint16_t port) {
  std::string text;
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) {
    text.append("[").append(host).append("]");
  } else {
    text.append(host);
  }
  return text + ":" + std::to_string(port);
}

Stream tcp_stream(asio::ip::tcp::socket socket) { return Stream(std::make_unique<TcpStream>(std::move(socket))); }

namespace {

awaitable<Result<Stream, IoError>> resolve_and_connect(std::string host, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  // Asio runs getaddrinfo on its own resolver thread, so the worker never blocks.
  asio::ip::tcp::resolver resolver(ex);
  auto [rec, endpoints] =
      co_await resolver.async_resolve(resolver_host(address_text(host, port)), std::to_string(port),
                                      asio::ip::resolver_base::numeric_service, asio::as_tuple(asio::use_awaitable));
  if (rec) co_return fail(IoError::from(rec));
  if (endpoints.empty()) {
    co_return fail(IoError::with_text(std::make_error_code(std::errc::address_not_available),
                                      "could not resolve to any address"));
  }
  boost::system::error_code last;
  for (const auto& entry : endpoints) {
    asio::ip::tcp::socket socket(ex);
    auto [cec] = co_await socket.async_connect(entry.endpoint(), asio::as_tuple(asio::use_awaitable));
    if (cec) {
      last = cec;
      continue;
    }
    boost::system::error_code nec;
    socket.set_option(asio::ip::tcp::no_delay(true), nec);
    if (nec) co_return fail(IoError::from(nec));
    co_return tcp_stream(std::move(socket));
  }
  co_return fail(IoError::from(last));
}

IoError aborted() { return IoError::from(std::make_error_code(std::errc::connection_aborted)); }

}  // namespace

awaitable<Result<Stream, IoError>> tcp_connect(std::string host, std::uint16_t port,
                                               std::shared_ptr<runtime::AbortSignal> abort) {
  using namespace asio::experimental::awaitable_operators;
  if (!abort) co_return co_await resolve_and_connect(std::move(host), port);
  if (abort->fired()) co_return fail(aborted());
  // The loser is cancelled: a lookup or connect under way ends with its socket.
  auto raced = co_await (resolve_and_connect(std::move(host), port) || runtime::until_fired(abort));
  if (raced.index() == 1) co_return fail(aborted());
  co_return std::move(std::get<0>(raced));
}

}  // namespace velmorine::net
