#include "runner.hpp"

#include "base64_text.hpp"

#include <app_commands/commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>

#include <istream>
#include <sstream>
#include <mutex>
#include <ostream>
#include <optional>

namespace velmorine::ipc_runner {
namespace {

// The answer of one request; the reply posts a no-op to the shell so a main
// thread waiting in pump_until re-checks at once.
struct Slot {
  std::mutex mutex;
  std::optional<Answer> answer;
  bool done() {
    std::lock_guard lock(mutex);
    return answer.has_value();
  }
};

class LineReply final : public platform::Reply {
 public:
  LineReply(std::shared_ptr<Slot> slot, platform::Shell& shell) : slot_(std::move(slot)), shell_(shell) {}
  ~LineReply() override {
    if (!answered_) set({Answer::Err, "\"The command ended without an answer\"", {}, {}});
  }
  void json(std::string json_text) override { set({Answer::Ok, std::move(json_text), {}, {}}); }
  // Kept as they are: they become base64 only while being written out.
  void bytes(std::vector<std::uint8_t> data) override { set({Answer::Bytes, {}, std::move(data), {}}); }
  // Kept in their pieces too: joining them would copy the whole reply.
  void bytes_in_pieces(std::unique_ptr<ipc::BytePieces> data) override {
    set({Answer::Bytes, {}, {}, std::move(data)});
  }
  void error(std::string json_value) override { set({Answer::Err, std::move(json_value), {}, {}}); }

 private:
  void set(Answer answer) {
    answered_ = true;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->answer) slot_->answer = std::move(answer);
    }
    shell_.post([] {});
  }
  std::shared_ptr<Slot> slot_;
  platform::Shell& shell_;
  bool answered_ = false;
};

Answer err_answer(std::string_view text) {
  std::string v;
  json::append_string(v, text);
  return {Answer::Err, std::move(v), {}, {}};
}

}  // namespace

void write_answer(const Answer& answer, std::ostream& out) {
  switch (answer.kind) {
    case Answer::Ok: out << "{\"ok\":" << answer.text << '}'; return;
    case Answer::Err: out << "{\"err\":" << answer.text << '}'; return;
    case Answer::Bytes: {
      out << "{\"bytes\":\"";
      Base64Text text(out, answer.pieces ? answer.pieces->size() : answer.bytes.size());
      if (answer.pieces) {
        for (const auto& piece : answer.pieces->pieces()) text.add(piece.data(), piece.size());
      } else {
        text.add(answer.bytes.data(), answer.bytes.size());
      }
      text.finish();
      out << "\"}";
      return;
    }
  }
}

Runner::Runner(app::App& app, app_commands::CommandServices services)
    : app_(app), handler_(app_commands::make_invoke_handler(app, std::move(services))) {}

Answer Runner::run_request(const std::string& line) {
  auto parsed = json::parse(line, json::ObjectOrder::Text);
  if (!parsed) return err_answer("Invalid request line: " + parsed.error().message());
  if (!parsed->is_object()) return err_answer("Invalid request line: expected an object");

  const json::Value* cmd = parsed->find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return err_answer("Invalid request line: `cmd` must be a string");
  std::string window = "connections";
  if (const json::Value* w = parsed->find("window"); w != nullptr && !w->is_null()) {
    if (!w->is_string()) return err_answer("Invalid request line: `window` must be a string");
    window = w->as_string();
  }
  std::string payload = "{}";
  if (const json::Value* args = parsed->find("args"); args != nullptr) payload = json::to_compact(*args);

  auto slot = std::make_shared<Slot>();
  platform::InvokeRequest request;
  request.command = cmd->as_string();
  request.payload = std::move(payload);
  request.window_label = std::move(window);
  request.reply = std::make_unique<LineReply>(slot, app_.shell);
  if (!handler_->handle(request)) {
    // What the shell answers for a name the handler declines.
    request.reply->error([&] {
      std::string v;
      json::append_string(v, ipc::command_not_found_text(request.command));
      return v;
    }());
  }
  request.reply.reset();
  app_.shell.pump_until([&] { return slot->done(); });
  std::lock_guard lock(slot->mutex);
  return std::move(*slot->answer);
}

std::string Runner::run_line(const std::string& line) {
  std::ostringstream out;
  write_answer(run_request(line), out);
  return std::move(out).str();
}

void run_stream(Runner& runner, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    write_answer(runner.run_request(line), out);
    out << '\n';
    out.flush();
  }
}

}  // namespace velmorine::ipc_runner
