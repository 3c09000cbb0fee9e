/*
 * Wraps a command's result as a success holding JSON text, bytes or pieces, or as a failure
 * holding JSON text; text passed in as JSON is not checked here.
 */
#include <ipc/outcome.hpp>

#include <json/write.hpp>

namespace velmorine::ipc {

CommandOutcome reply_json(std::string json_text) { return CommandReply{JsonReply{std::move(json_text)}}; }
CommandOutcome reply_null() { return reply_json("null"); }
CommandOutcome reply_bytes(std::vector<std::uint8_t> data) { return CommandReply{BytesReply{std::move(data)}}; }
CommandOutcome reply_bytes(std::unique_ptr<BytePieces> data) { return CommandReply{PiecesReply{std::move(data)}}; }

CommandFailure failure_text(std::string_view display_text) {
  std::string out;
  // The failure must hold JSON, so a plain message is turned into a JSON string first.
  json::append_string(out, display_text);
  return CommandFailure{std::move(out)};
}

CommandFailure failure_json(std::string json_value) { return CommandFailure{std::move(json_value)}; }

}  // namespace velmorine::ipc
