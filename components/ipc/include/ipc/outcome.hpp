// What a command body answers: a JSON text or raw bytes on success, an error
// value (JSON text, as a rule a JSON string with the display text) on failure.
#pragma once

#include <ipc/invoke.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmorine::ipc {

struct JsonReply {
  std::string text;
};
struct BytesReply {
  std::vector<std::uint8_t> data;
};
// Bytes kept in the pieces they were written in (see BytePieces).
struct PiecesReply {
  std::unique_ptr<BytePieces> data;
};
using CommandReply = std::variant<JsonReply, BytesReply, PiecesReply>;

struct CommandFailure {
  std::string json_value;  // the error value sent to the page, as JSON text
};

using CommandOutcome = Result<CommandReply, CommandFailure>;

// Successes.
CommandOutcome reply_json(std::string json_text);
CommandOutcome reply_null();
CommandOutcome reply_bytes(std::vector<std::uint8_t> data);
CommandOutcome reply_bytes(std::unique_ptr<BytePieces> data);

// The usual failure: the display text as a JSON string.
CommandFailure failure_text(std::string_view display_text);
// A failure whose error value is some other JSON value (e.g. null).
CommandFailure failure_json(std::string json_value);

inline Unexpected<CommandFailure> fail_text(std::string_view display_text) { return fail(failure_text(display_text)); }

}  // namespace velmorine::ipc
