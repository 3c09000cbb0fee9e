// Drives the database commands through the command table and the invoke
// handler the shell uses, and reads their replies as the page receives them.
#pragma once

#include <app_database/database_commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <ipc/packed_value.hpp>
#include <json/write.hpp>
#include <runtime/runtime.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::app_database_test {

// A reply as the page receives it: JSON text, raw bytes or an error value.
struct Answer {
  enum Kind { Json, Bytes, Error, Dropped } kind = Dropped;
  std::string text;
  std::vector<std::uint8_t> data;
};

class PromiseReply final : public ipc::Reply {
 public:
  explicit PromiseReply(std::promise<Answer> p) : p_(std::move(p)) {}
  ~PromiseReply() override { set({}); }
  void json(std::string t) override { set({Answer::Json, std::move(t), {}}); }
  void bytes(std::vector<std::uint8_t> d) override { set({Answer::Bytes, {}, std::move(d)}); }
  void error(std::string t) override { set({Answer::Error, std::move(t), {}}); }

 private:
  void set(Answer a) {
    if (done_) return;
    done_ = true;
    p_.set_value(std::move(a));
  }
  std::promise<Answer> p_;
  bool done_ = false;
};

std::string sql_arg(std::string_view sql) {
  std::string out = R"({"sql":)";
  json::append_string(out, sql);
  return out + "}";
}

std::string sqls_arg(const std::vector<std::string>& sqls) {
  std::string out = R"({"sqls":[)";
  for (std::size_t i = 0; i < sqls.size(); ++i) {
    if (i) out += ",";
    json::append_string(out, sqls[i]);
  }
  return out + "]}";
}

std::vector<std::uint8_t> packed_rows(cell::Rows rows) { return ipc::encode_select_reply(std::move(rows)).value(); }

// The duration of a query reply: its last value, tag 8 and four bytes.
std::optional<std::uint32_t> reply_duration(const std::vector<std::uint8_t>& data) {
  if (data.size() < 5 || data[data.size() - 5] != static_cast<std::uint8_t>(ipc::PackedTag::U32)) return std::nullopt;
  std::uint32_t d = 0;
  std::memcpy(&d, data.data() + data.size() - 4, 4);
  return d;
}

struct CommandHarness : ::testing::Test {
  runtime::Runtime rt{2, 1};
  std::shared_ptr<app_database::DatabaseState> state = std::make_shared<app_database::DatabaseState>();
  std::unique_ptr<ipc::InvokeHandler> handler;
  test_support::TempDir dir;

  CommandHarness() {
    std::vector<ipc::CommandEntry> table;
    app_database::add_database_commands(table, state);
    handler = std::make_unique<ipc::InvokeHandler>(std::make_shared<const ipc::CommandTable>(std::move(table)),
                                                   rt.executor());
  }

  // Hands the command over as the shell does and returns at once.
  std::future<Answer> start(const std::string& cmd, const std::string& payload, const std::string& window = "w1") {
    std::promise<Answer> p;
    auto f = p.get_future();
    ipc::InvokeRequest r;
    r.command = cmd;
    r.payload = payload;
    r.window_label = window;
    r.reply = std::make_unique<PromiseReply>(std::move(p));
    if (!handler->handle(r)) {
      std::promise<Answer> missing;
      missing.set_value({Answer::Error, "not found", {}});
      return missing.get_future();
    }
    return f;
  }
  Answer invoke(const std::string& cmd, const std::string& payload, const std::string& window = "w1") {
    return start(cmd, payload, window).get();
  }
  // The reply as "ok <json>" / "err <json>" / "bytes".
  static std::string shown(const Answer& a) {
    switch (a.kind) {
      case Answer::Json: return "ok " + a.text;
      case Answer::Error: return "err " + a.text;
      case Answer::Bytes: return "bytes";
      case Answer::Dropped: break;
    }
    return "dropped";
  }

  // JSON replies as "ok <json>" / "err <json>".
  std::string call(const std::string& cmd, const std::string& payload) { return shown(invoke(cmd, payload)); }
  std::string execute(std::string_view sql) { return call("sql_execute", sql_arg(sql)); }

  // The rows that sql_select answered, as bytes, or the error reply.
  Answer select(std::string_view sql) { return invoke("sql_select", sql_arg(sql)); }
};

}  // namespace velmorine::app_database_test
