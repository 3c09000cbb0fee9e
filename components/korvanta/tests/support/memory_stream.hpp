// A scripted stream for the codec's tests: reads answer the given bytes in
// pieces of at most `piece` bytes, then the end of the stream; writes are
// recorded (or take nothing at all, for the write-zero cases).
#pragma once

#include <korvanta/client.hpp>
#include <runtime/asio.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace velmorine::korvanta::testing {

struct Script {
  std::vector<std::uint8_t> incoming;
  std::size_t read_pos = 0;
  std::size_t piece = 8192;
  std::vector<std::uint8_t> written;
  bool refuse_writes = false;
};

class MemoryStream final : public net::StreamImpl {
 public:
  MemoryStream(asio::any_io_executor ex, std::shared_ptr<Script> s) : ex_(std::move(ex)), s_(std::move(s)) {}
  asio::any_io_executor get_executor() override { return ex_; }
  void async_read_some(asio::mutable_buffer buffer, net::ReadHandler handler) override {
    const std::size_t n = std::min({buffer.size(), s_->piece, s_->incoming.size() - s_->read_pos});
    std::memcpy(buffer.data(), s_->incoming.data() + s_->read_pos, n);
    s_->read_pos += n;
    auto ec = n == 0 ? boost::system::error_code(asio::error::eof) : boost::system::error_code();
    asio::post(ex_, [h = std::move(handler), ec, n]() mutable { std::move(h)(ec, n); });
  }
  void async_write_some(asio::const_buffer buffer, net::WriteHandler handler) override {
    std::size_t n = 0;
    if (!s_->refuse_writes) {
      auto* p = static_cast<const std::uint8_t*>(buffer.data());
      s_->written.insert(s_->written.end(), p, p + buffer.size());
      n = buffer.size();
    }
    asio::post(ex_, [h = std::move(handler), n]() mutable { std::move(h)(boost::system::error_code(), n); });
  }
  void async_shutdown(net::ShutdownHandler handler) override {
    asio::post(ex_, [h = std::move(handler)]() mutable { std::move(h)(boost::system::error_code()); });
  }
  void close() override {}

 private:
  asio::any_io_executor ex_;
  std::shared_ptr<Script> s_;
};

// Runs one coroutine on a fresh io_context to its end.
template <class T>
T run(asio::io_context& io, awaitable<T> body) {
  std::optional<T> out;
  asio::co_spawn(io, std::move(body), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out.emplace(std::move(v));
  });
  io.run();
  io.restart();
  return std::move(*out);
}

inline KorvantaClient client_over(asio::io_context& io, std::shared_ptr<Script> s) {
  return KorvantaClient(net::Stream(std::make_unique<MemoryStream>(io.get_executor(), std::move(s))));
}

inline std::shared_ptr<Script> script(std::vector<std::uint8_t> bytes, std::size_t piece = 8192) {
  auto s = std::make_shared<Script>();
  s->incoming = std::move(bytes);
  s->piece = piece;
  return s;
}

}  // namespace velmorine::korvanta::testing
