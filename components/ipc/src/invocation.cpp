#include <ipc/invocation.hpp>

#include <json/text_reader.hpp>

namespace velmorine::ipc {

Invocation::Invocation(InvokeRequest&& request)
    : call_{std::move(request.command), std::move(request.window_label)},
      payload_(std::move(request.payload)),
      raw_payload_(request.raw_payload),
      reply_(std::move(request.reply)) {}

const json::Value* Invocation::argument(std::string_view key) {
  if (raw_payload_) return nullptr;
  if (!arguments_) {
    // A payload that is not JSON at all holds no keys; the readers report the
    // parse error rather than a missing key that may well be there.
    auto parsed = json::parse(payload_, json::ObjectOrder::Sorted);
    if (parsed) {
      arguments_ = std::move(*parsed);
    } else {
      arguments_ = json::Value{};
      payload_error_ = std::move(parsed.error());
    }
    payload_.clear();
    payload_.shrink_to_fit();
  }
  return arguments_->find(key);
}

}  // namespace velmorine::ipc
