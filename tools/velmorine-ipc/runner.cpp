#include "runner.hpp"

#include <app_commands/commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>

#include <istream>
#include <mutex>
#include <ostream>
#include <optional>

namespace velmorine::ipc_runner {
namespace {

// The answer of one request; the reply posts a no-op to the shell so a main
// thread waiting in pump_until re-checks at once.
struct Slot {
  std::mutex mutex;
  std::optional<std::string> line;
  bool done() {
    std::lock_guard lock(mutex);
    return line.has_value();
  }
};

class LineReply final : public platform::Reply {
 public:
  LineReply(std::shared_ptr<Slot> slot, platform::Shell& shell) : slot_(std::move(slot)), shell_(shell) {}
  ~LineReply() override {
    if (!answered_) set("{\"err\":\"The command ended without an answer\"}");
  }
  void json(std::string json_text) override { set("{\"ok\":" + json_text + "}"); }
  void bytes(std::vector<std::uint8_t> data) override { set("{\"bytes\":\"" + base64(data.data(), data.size()) + "\"}"); }
  void error(std::string json_value) override { set("{\"err\":" + json_value + "}"); }

 private:
  void set(std::string line) {
    answered_ = true;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->line) slot_->line = std::move(line);
    }
    shell_.post([] {});
  }
  std::shared_ptr<Slot> slot_;
  platform::Shell& shell_;
  bool answered_ = false;
};

std::string err_line(std::string_view text) {
  std::string out = "{\"err\":";
  json::append_string(out, text);
  return out + "}";
}

}  // namespace

std::string base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size - i == 1) {
    const std::uint32_t v = data[i] << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Runner::Runner(app::App& app) : app_(app), handler_(app_commands::make_invoke_handler(app)) {}

std::string Runner::run_line(const std::string& line) {
  auto parsed = json::parse(line, json::ObjectOrder::Text);
  if (!parsed) return err_line("Invalid request line: " + parsed.error().message());
  if (!parsed->is_object()) return err_line("Invalid request line: expected an object");

  const json::Value* cmd = parsed->find("cmd");
  if (cmd == nullptr || !cmd->is_string()) return err_line("Invalid request line: `cmd` must be a string");
  std::string window = "connections";
  if (const json::Value* w = parsed->find("window"); w != nullptr && !w->is_null()) {
    if (!w->is_string()) return err_line("Invalid request line: `window` must be a string");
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
  return *slot->line;
}

void run_stream(Runner& runner, std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    out << runner.run_line(line) << '\n';
    out.flush();
  }
}

}  // namespace velmorine::ipc_runner
