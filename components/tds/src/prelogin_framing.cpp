/*
 * A stream layer that wraps outgoing bytes in pre-login packets and strips the headers from
 * incoming ones while the shared switch is on, and passes both straight through when it is off.
 * The switch is looked at when each read or write starts, so turning it off affects the next
 * operation and not one already under way. Reads take a whole packet into a buffer and serve the
 * caller from it, since TLS may ask for fewer bytes than a packet holds.
 */
#include "prelogin_framing.hpp"

#include "messages.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace velmorine::tds {
namespace {

constexpr std::size_t prelogin_header_size = 8;
constexpr std::size_t prelogin_max_packet = 32767;
// The packet size includes the header, which leaves 4096 - 8 = 4088 bytes of payload.
constexpr std::size_t handshake_payload = requested_packet_size - prelogin_header_size;

class Framing final : public net::StreamImpl {
 public:
  Framing(net::Stream inner, std::shared_ptr<FramingSwitch> mode) : inner_(std::move(inner)), mode_(std::move(mode)) {}

  asio::any_io_executor get_executor() override { return inner_.get_executor(); }

  void async_write_some(asio::const_buffer b, net::WriteHandler handler) override {
    if (!mode_->framing) {
      inner_.async_write_some(b, std::move(handler));
      return;
    }
    // Shared with the completion handler, which keeps the bytes alive until the asynchronous write
    // has finished.
    auto bytes = std::make_shared<std::string>();
    const auto* p = static_cast<const char*>(b.data());
    // 10,000 bytes become packets of 4088, 4088 and 1824, and only the last has status 1. The `at
    // == 0` test lets an empty buffer through once, as a header alone.
    for (std::size_t at = 0; at < b.size() || at == 0; at += handshake_payload) {
      const std::size_t n = std::min(handshake_payload, b.size() - at);
      const bool last = at + n >= b.size();
      const std::size_t len = n + prelogin_header_size;
      const char header[prelogin_header_size] = {static_cast<char>(packet_type::PreLogin), static_cast<char>(last ? 1 : 0),
                                        static_cast<char>(len >> 8), static_cast<char>(len & 0xFF), 0, 0, 0, 0};
      bytes->append(header, prelogin_header_size);
      bytes->append(p + at, n);
      if (b.size() == 0) break;
    }
    asio::async_write(inner_, asio::buffer(*bytes),
                      [bytes, n = b.size(), h = std::move(handler)](boost::system::error_code ec, std::size_t) mutable {
                        // Reports the caller's own byte count; the headers are not part of what it
                        // asked to write.
                        std::move(h)(ec, ec ? 0 : n);
                      });
  }

  void async_read_some(asio::mutable_buffer b, net::ReadHandler handler) override {
    // With framing off the buffer is bypassed, so what is left in it must have been read before
    // the switch is turned off.
    if (!mode_->framing) {
      inner_.async_read_some(b, std::move(handler));
      return;
    }
    if (pending_at_ < pending_.size()) {
      const std::size_t n = std::min(b.size(), pending_.size() - pending_at_);
      std::memcpy(b.data(), pending_.data() + pending_at_, n);
      pending_at_ += n;
      // Posted, so that the handler does not run inside the call that started the read.
      asio::post(inner_.get_executor(), [h = std::move(handler), n]() mutable { std::move(h)(boost::system::error_code(), n); });
      return;
    }
    asio::async_read(inner_, asio::buffer(header_),
                     [this, b, h = std::move(handler)](boost::system::error_code ec, std::size_t) mutable {
                       if (ec) return std::move(h)(ec, 0);
                       // Big-endian and including the header: 10 00 is 4096, so 4088 bytes follow.
                       // A length below 8 would wrap around in the subtraction further down.
                       const std::size_t len = (header_[2] << 8) | header_[3];
                       if (len < prelogin_header_size || len > prelogin_max_packet)
                         return std::move(h)(asio::error::make_error_code(asio::error::invalid_argument), 0);
                       pending_.assign(len - prelogin_header_size, 0);
                       pending_at_ = 0;
                       // The handlers hold `this` and the caller's buffer, so both must outlive
                       // the read.
                       asio::async_read(inner_, asio::buffer(pending_),
                                        [this, b, h = std::move(h)](boost::system::error_code ec2, std::size_t) mutable {
                                          if (ec2) return std::move(h)(ec2, 0);
                                          const std::size_t n = std::min(b.size(), pending_.size());
                                          std::memcpy(b.data(), pending_.data(), n);
                                          // What did not fit stays for later calls: a 5-byte read
                                          // of a 4088-byte payload leaves 4083.
                                          pending_at_ = n;
                                          std::move(h)(boost::system::error_code(), n);
                                        });
                     });
  }

  void async_shutdown(net::ShutdownHandler handler) override { inner_.async_shutdown(std::move(handler)); }
  void close() override { inner_.close(); }

 private:
  net::Stream inner_;
  std::shared_ptr<FramingSwitch> mode_;
  std::uint8_t header_[prelogin_header_size] = {};
  std::vector<std::uint8_t> pending_;
  std::size_t pending_at_ = 0;
};

}  // namespace

net::Stream prelogin_framing(net::Stream inner, std::shared_ptr<FramingSwitch> mode) {
  return net::Stream(std::make_unique<Framing>(std::move(inner), std::move(mode)));
}

}  // namespace velmorine::tds
