#include "tunnel_stream.hpp"

namespace velmorine::proxy::detail {
namespace {

// Every operation hops onto the link's strand; completions are posted back
// to the caller's executor.
class TunnelStream final : public net::StreamImpl {
 public:
  explicit TunnelStream(std::shared_ptr<Link> link) : link_(std::move(link)) {}

  asio::any_io_executor get_executor() override { return link_->strand(); }

  void async_read_some(asio::mutable_buffer buffer, net::ReadHandler handler) override {
    auto stored = Link::IoHandler::from(std::move(handler));
    asio::post(link_->strand(), [link = link_, buffer, h = std::move(stored)]() mutable {
      link->start_read(buffer, std::move(h));
    });
  }
  void async_write_some(asio::const_buffer buffer, net::WriteHandler handler) override {
    auto stored = Link::IoHandler::from(std::move(handler));
    asio::post(link_->strand(), [link = link_, buffer, h = std::move(stored)]() mutable {
      link->start_write(buffer, std::move(h));
    });
  }
  void async_shutdown(net::ShutdownHandler handler) override {
    auto stored = Link::DoneHandler::from(std::move(handler));
    asio::post(link_->strand(), [link = link_, h = std::move(stored)]() mutable { link->start_shutdown(std::move(h)); });
  }
  void close() override {
    asio::post(link_->strand(), [link = link_] { link->close(); });
  }
  // The link's state is touched on its strand alone; a link already gone
  // needs nothing.
  std::function<void()> ender() override {
    return [weak = std::weak_ptr<Link>(link_), strand = link_->strand()] {
      asio::post(strand, [weak] {
        if (auto link = weak.lock()) link->close();
      });
    };
  }

 private:
  std::shared_ptr<Link> link_;
};

}  // namespace

net::Stream tunnel_stream(std::shared_ptr<Link> link) { return net::Stream(std::make_unique<TunnelStream>(std::move(link))); }

}  // namespace velmorine::proxy::detail
