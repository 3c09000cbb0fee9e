/*
 * Runs a command through Child and turns its Ending into a Captured. The collector appends
 * straight into the result while watch runs, and asks for a kill once a stream passes the limit.
 */
#include <process/capture.hpp>

namespace velmorine::process {

namespace {

class Collector final : public Observer {
 public:
  explicit Collector(Captured& into, std::size_t limit) : into_(into), limit_(limit) {}

  Flow ready(Stream stream, int fd) override {
    std::string& text = stream == Stream::Stdout ? into_.standard_output : into_.standard_error;
    char buffer[8192];
    for (;;) {
      long n = read_some(fd, buffer, sizeof buffer);
      if (n == -EAGAIN) return Flow::Continue;
      if (n <= 0) return Flow::Close;
      text.append(buffer, static_cast<std::size_t>(n));
      // The limit holds for each stream separately and is checked after appending, so a text can
      // briefly exceed it by up to one buffer. Exactly the limit is still allowed.
      if (text.size() > limit_) {
        too_large_ = true;
        return Flow::Kill;
      }
    }
  }

  bool too_large() const { return too_large_; }

 private:
  Captured& into_;
  std::size_t limit_;
  bool too_large_ = false;
};

}  // namespace

Captured capture(const Command& command, std::chrono::milliseconds limit, std::size_t output_limit,
                 const Stopper* stopper) {
  Captured out;
  auto child = Child::start(command);
  if (!child) return out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Collector collector(out, output_limit);
  Ending end = child->watch(collector, stopper, deadline);
  // If the child had already exited by itself, watch reports Exited despite the observer's Kill,
  // and cut-off output would pass as complete. A deadline keeps its own status.
  if (collector.too_large() && end.kind != Ending::Kind::TimedOut) end.kind = Ending::Kind::Killed;
  switch (end.kind) {
    case Ending::Kind::Exited:
      out.status = Captured::Status::Exited;
      // After a signalled end the code stays unset, although the Ending carries 128 plus the
      // signal.
      if (end.signal == 0) out.code = end.code;
      return out;
    case Ending::Kind::TimedOut: out.status = Captured::Status::TimedOut; break;
    case Ending::Kind::Killed:
      out.status = collector.too_large() ? Captured::Status::OutputTooLarge : Captured::Status::Stopped;
      break;
    case Ending::Kind::Failed: out.status = Captured::Status::Failed; break;
  }
  // Output of a command that did not finish is never used.
  out.standard_output.clear();
  out.standard_error.clear();
  return out;
}

}  // namespace velmorine::process
