#include "runner.hpp"

#include "base64_text.hpp"

#include <app_commands/commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>

#include <algorithm>
#include <istream>
#include <new>
#include <string_view>
#include <utility>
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

// The members of a request line that the runner reads itself; `args` is
// where the argument's text lies in the line.
struct RequestHead {
  std::optional<json::Value> cmd, window;
  std::optional<std::pair<std::size_t, std::size_t>> args;
};

// Reads the line's top-level members without building the argument's
// value: a large argument is only checked and located. Nothing when the
// line needs the whole parser (not an object, a repeated member, a syntax
// error), whose texts the answer then carries.
std::optional<RequestHead> read_head(std::string_view line) {
  json::TextReader r(line);
  if (r.parse_whitespace() != '{') return std::nullopt;
  if (!r.enter()) return std::nullopt;
  r.eat();
  RequestHead head;
  bool first = true;
  for (;;) {
    auto more = r.has_next_key(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    auto key_view = r.parse_key();
    if (!key_view) return std::nullopt;
    const std::string key(*key_view);
    if (!r.parse_object_colon()) return std::nullopt;
    if (key == "cmd" || key == "window") {
      auto& slot = key == "cmd" ? head.cmd : head.window;
      if (slot) return std::nullopt;
      auto v = r.parse_value(json::ObjectOrder::Text);
      if (!v) return std::nullopt;
      slot = std::move(*v);
    } else if (key == "args") {
      if (head.args) return std::nullopt;
      r.parse_whitespace();
      const std::size_t begin = r.index();
      if (!r.ignore_value()) return std::nullopt;
      head.args.emplace(begin, r.index());
    } else if (!r.ignore_value()) {
      return std::nullopt;
    }
  }
  r.leave();
  if (!r.end_map() || !r.end()) return std::nullopt;
  return head;
}

// Whether the text has a blank outside its strings, which the argument's
// compact form would not have.
bool has_blanks(std::string_view text) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      return true;
    }
  }
  return false;
}

// The text with its blanks outside strings left out: the compact form a
// page's JSON.stringify would have sent.
std::string without_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      if (c == '\\' && i + 1 < text.size()) out.push_back(text[++i]);
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      out.push_back(c);
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out.push_back(c);
    }
  }
  return out;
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

Answer Runner::run_request(std::string line) {
  std::optional<json::Value> parsed;
  const json::Value* cmd = nullptr;
  const json::Value* w = nullptr;
  std::string payload = "{}";
  auto head = read_head(line);
  if (head) {
    cmd = head->cmd ? &*head->cmd : nullptr;
    w = head->window ? &*head->window : nullptr;
  } else {
    parsed.emplace(json::Value());
    auto whole = json::parse(line, json::ObjectOrder::Text);
    if (!whole) return err_answer("Invalid request line: " + whole.error().message());
    if (!whole->is_object()) return err_answer("Invalid request line: expected an object");
    *parsed = std::move(*whole);
    cmd = parsed->find("cmd");
    w = parsed->find("window");
  }
  if (cmd == nullptr || !cmd->is_string()) return err_answer("Invalid request line: `cmd` must be a string");
  std::string window = "connections";
  if (w != nullptr && !w->is_null()) {
    if (!w->is_string()) return err_answer("Invalid request line: `window` must be a string");
    window = w->as_string();
  }
  if (head && head->args) {
    const auto [begin, end] = *head->args;
    if (has_blanks(std::string_view(line).substr(begin, end - begin))) {
      // Blanks dropped as text, not through a parse, so repeated keys and
      // numbers no value can hold reach the command as a page sends them.
      payload = without_blanks(std::string_view(line).substr(begin, end - begin));
    } else {
      // The argument's text in place: the line's buffer becomes the payload.
      line.erase(end);
      line.erase(0, begin);
      payload = std::move(line);
    }
  } else if (parsed) {
    if (const json::Value* args = parsed->find("args"); args != nullptr) payload = json::to_compact(*args);
  }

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

LineReader::Got LineReader::next(std::string& line) {
  line.clear();
  bool too_long = false;
  // Past this size the line gets room for the whole limit at once: its
  // pages are mapped only as the bytes reach them, so growing it never
  // copies it (a doubling string would hold it twice, and up to twice its
  // size).
  constexpr std::size_t small_line = 1 << 20;
  auto take = [&](std::string_view piece) {
    if (too_long) return;
    if (line.size() + piece.size() > max_line_bytes) {
      too_long = true;
      line = std::string();
      return;
    }
    if (line.size() + piece.size() > line.capacity() && line.size() + piece.size() > small_line &&
        line.capacity() < max_line_bytes) {
      try {
        line.reserve(max_line_bytes);
      } catch (const std::bad_alloc&) {
        // grows as usual
      }
    }
    line.append(piece);
  };
  auto finish = [&] { return too_long ? Got::TooLong : Got::Line; };
  if (!pending_.empty()) {
    const auto at = pending_.find('\n');
    if (at != std::string::npos) {
      take(std::string_view(pending_).substr(0, at));
      pending_.erase(0, at + 1);
      return finish();
    }
    take(pending_);
    pending_.clear();
  }
  std::streambuf* source = in_.rdbuf();
  char buffer[64 * 1024];
  bool any = !line.empty();
  for (;;) {
    // Only what the stream already holds, so a line is answered before the
    // next one is written.
    if (source->sgetc() == std::char_traits<char>::eof()) return any || too_long ? finish() : Got::End;
    const std::streamsize ready = std::max<std::streamsize>(1, source->in_avail());
    const std::streamsize n = source->sgetn(buffer, std::min<std::streamsize>(ready, sizeof buffer));
    if (n <= 0) return any || too_long ? finish() : Got::End;
    any = true;
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    const auto at = got.find('\n');
    if (at == std::string_view::npos) {
      take(got);
      continue;
    }
    take(got.substr(0, at));
    pending_.assign(got.substr(at + 1));
    return finish();
  }
}

void run_stream(Runner& runner, std::istream& in, std::ostream& out) {
  LineReader reader(in);
  std::string line;
  for (;;) {
    const auto got = reader.next(line);
    if (got == LineReader::Got::End) break;
    if (got == LineReader::Got::TooLong) {
      write_answer(err_answer("Invalid request line: longer than " + std::to_string(max_line_bytes) + " bytes"), out);
    } else {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      write_answer(runner.run_request(std::move(line)), out);
      line = std::string();
    }
    out << '\n';
    out.flush();
  }
}

}  // namespace velmorine::ipc_runner
