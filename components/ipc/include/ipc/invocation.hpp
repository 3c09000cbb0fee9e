// One accepted invoke message, owned by the command that runs it. The shell's
// request is moved in whole; the argument object is parsed only when the
// first argument is read, so an asynchronous command parses inside its task.
#pragma once

#include <json/error.hpp>
#include <json/value.hpp>
#include <ipc/invoke.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::ipc {

// What a body may know about its call besides its arguments.
struct CallInfo {
  std::string command;
  std::string window_label;  // the calling window, as the shell identified it
};

class Invocation {
 public:
  explicit Invocation(InvokeRequest&& request);
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept = default;

  const CallInfo& call() const { return call_; }
  const std::string& command() const { return call_.command; }
  bool raw_payload() const { return raw_payload_; }

  // The member `key` of the argument object; null when absent or when the
  // payload is not a JSON object. A repeated key yields the later member.
  const json::Value* argument(std::string_view key);
  // The string member `key` when it is long: decoded where it lies in the
  // payload, and the payload's own buffer handed over when no other long
  // string is left in it, so a long text is never held twice. Each key is
  // taken once (a command reads each argument once); none when `key` is not a
  // long string, which `argument` then finds as usual.
  std::optional<std::string> take_long_text(std::string_view key);
  // Why the payload could not be read as JSON at all (then no key is found).
  const std::optional<json::Error>& payload_error() const { return payload_error_; }
  // The payload's failure as it concerns argument `key`: when the failure
  // lies inside one member's value (a number out of range, say), only that
  // argument fails and the others are read; otherwise every argument fails.
  const json::Error* payload_error_for(std::string_view key) const;

  // The reply channel; empty once taken.
  std::unique_ptr<Reply> take_reply() { return std::move(reply_); }

 private:
  CallInfo call_;
  void parse_arguments();
  bool parse_keeping_long_texts();

  // A long string member's place in the payload: from its opening quote to
  // past its closing one.
  struct Span {
    std::size_t start = 0, end = 0;
  };

  std::string payload_;
  bool raw_payload_ = false;
  std::optional<json::Value> arguments_;
  std::map<std::string, Span, std::less<>> long_texts_;
  std::map<std::string, json::Value, std::less<>> long_values_;
  std::optional<json::Error> payload_error_;
  std::optional<std::string> failed_key_;
  std::unique_ptr<Reply> reply_;
};

}  // namespace velmorine::ipc
