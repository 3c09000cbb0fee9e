// Input: one byte giving the size of each read the stream answers (1 to 64
// bytes), then the server's bytes: a status reply and, when it is ok, a query
// result, read the way the client reads a Query reply. Whatever arrives, the
// reader ends with a result or an error, never past the bytes it was given.
#include <korvanta/reader.hpp>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <cstring>

using namespace velmorine;

namespace {

class MemoryStream final : public net::StreamImpl {
 public:
  MemoryStream(asio::any_io_executor ex, std::span<const std::uint8_t> bytes, std::size_t piece)
      : ex_(std::move(ex)), bytes_(bytes), piece_(piece) {}
  asio::any_io_executor get_executor() override { return ex_; }
  void async_read_some(asio::mutable_buffer buffer, net::ReadHandler handler) override {
    const std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - pos_});
    std::memcpy(buffer.data(), bytes_.data() + pos_, n);
    pos_ += n;
    auto ec = n == 0 ? boost::system::error_code(asio::error::eof) : boost::system::error_code();
    asio::post(ex_, [h = std::move(handler), ec, n]() mutable { std::move(h)(ec, n); });
  }
  void async_write_some(asio::const_buffer buffer, net::WriteHandler handler) override {
    asio::post(ex_, [h = std::move(handler), n = buffer.size()]() mutable { std::move(h)(boost::system::error_code(), n); });
  }
  void async_shutdown(net::ShutdownHandler handler) override {
    asio::post(ex_, [h = std::move(handler)]() mutable { std::move(h)(boost::system::error_code()); });
  }
  void close() override {}

 private:
  asio::any_io_executor ex_;
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t pos_ = 0;
};

awaitable<void> read_reply_and_result(korvanta::KorvantaClient& client) {
  auto status = co_await korvanta::read_reply(client);
  if (!status) {
    (void)status.error().message();
    co_return;
  }
  auto result = co_await korvanta::read_query_result(client);
  if (!result) {
    (void)result.error().message();
    co_return;
  }
  const auto c = result->columns.size();
  if (c == 0 ? !result->values.empty() : result->values.size() % c != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  asio::io_context io;
  const std::size_t piece = 1 + data[0] % 64;
  net::Stream stream(std::make_unique<MemoryStream>(io.get_executor(), std::span(data + 1, size - 1), piece));
  korvanta::KorvantaClient client(std::move(stream));
  asio::co_spawn(io, read_reply_and_result(client), asio::detached);
  io.run();
  return 0;
}
