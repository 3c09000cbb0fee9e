#include "runner.hpp"

#include "base64_text.hpp"

#include <app_commands/commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>

#include <istream>
#include <map>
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

namespace {

// The request line's members as written: "args" goes to the command as its
// own text, so the command reads it exactly as a page's payload (repeated
// keys and numbers it cannot hold included) rather than as this line's
// parse of it. None when the line is not a well-formed object.
std::optional<std::map<std::string, std::string_view>> line_members(std::string_view line) {
  json::TextReader r(line);
  if (r.parse_whitespace() != '{') return std::nullopt;
  r.eat();
  std::map<std::string, std::string_view> members;
  bool first = true;
  for (;;) {
    auto more = r.has_next_key(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    auto key = r.parse_key();
    if (!key) return std::nullopt;
    std::string name(*key);
    if (!r.parse_object_colon()) return std::nullopt;
    r.parse_whitespace();
    const std::size_t start = r.index();
    if (!r.ignore_value()) return std::nullopt;
    members[std::move(name)] = line.substr(start, r.index() - start);
  }
  if (!r.end_map() || !r.end()) return std::nullopt;
  return members;
}

}  // namespace

Answer Runner::run_request(const std::string& line) {
  auto members = line_members(line);
  if (!members) {
    auto parsed = json::parse(line, json::ObjectOrder::Text);
    if (!parsed) return err_answer("Invalid request line: " + parsed.error().message());
    return err_answer("Invalid request line: expected an object");
  }
  auto text_member = [&](const char* key) -> std::optional<json::Value> {
    auto it = members->find(key);
    if (it == members->end()) return std::nullopt;
    auto v = json::parse(it->second);
    return v ? std::optional<json::Value>(std::move(*v)) : std::optional<json::Value>(json::Value(1));
  };
  auto cmd = text_member("cmd");
  if (!cmd || !cmd->is_string()) return err_answer("Invalid request line: `cmd` must be a string");
  std::string window = "connections";
  if (auto w = text_member("window"); w && !w->is_null()) {
    if (!w->is_string()) return err_answer("Invalid request line: `window` must be a string");
    window = w->as_string();
  }
  std::string payload = "{}";
  if (auto args = members->find("args"); args != members->end()) payload = std::string(args->second);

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
