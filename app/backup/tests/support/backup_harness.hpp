// Drives the backup commands through the invoke handler on the recording
// shell, and reads a backup's events as the page receives them.
#pragma once

#include <app_backup/commands.hpp>
#include <ipc/invoke_handler.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <platform_fake/fake_shell.hpp>
#include <platform_fake/line_reply.hpp>
#include <runtime/runtime.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velmorine::app_backup_test {

namespace fs = std::filesystem;

inline std::string json_text(const std::string& text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

inline std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command line of the test's own and returns its output.
inline std::string sh(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "popen failed";
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = ::pclose(p);
  if (status != 0) out += "[exit " + std::to_string(status) + "]";
  return out;
}

// The argument "config" of one backup: the tool's whole configuration, as
// the page builds it from the connection.
inline std::string backup_arguments(const std::string& tool_config) { return R"("config":)" + tool_config; }

struct BackupHarness : ::testing::Test {
  platform_fake::FakeShell shell;
  runtime::Runtime rt{2, 2};
  std::shared_ptr<app_backup::BackupRegistry> registry = std::make_shared<app_backup::BackupRegistry>();
  std::unique_ptr<ipc::InvokeHandler> handler;
  test_support::TempDir dir;

  BackupHarness() {
    std::vector<ipc::CommandEntry> table;
    app_backup::add_backup_commands(table, shell, rt, registry);
    handler = std::make_unique<ipc::InvokeHandler>(std::make_shared<const ipc::CommandTable>(std::move(table)),
                                                   rt.executor());
  }

  // "ok <json>" or "err <json>".
  std::string call(const std::string& cmd, const std::string& payload) {
    return platform_fake::invoke_and_pump(shell, *handler, cmd, payload, "backup_1");
  }

  std::string start(const std::string& config, const fs::path& path) {
    return call("start_backup", "{" + backup_arguments(config) + R"(,"path":)" + json_text(path.string()) + "}");
  }

  std::string preview(const std::string& config) {
    return call("backup_command_preview", "{" + backup_arguments(config) + "}");
  }

  // Waits until every backup's event stream has ended and been emitted.
  void wait_all_done() {
    for (int i = 0; i < 12000 && registry->forwarding() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(registry->forwarding(), 0) << "a backup did not end";
    EXPECT_EQ(registry->running(), 0u);
  }

  // Waits until the page has received an event of this type (a cancelled
  // backup leaves the registry before its stream ends).
  void wait_for(const std::string& id, const std::string& type) {
    auto seen = [&] {
      for (const auto& p : payloads(id))
        if (json::parse(p).value().find("type")->as_string() == type) return true;
      return false;
    };
    for (int i = 0; i < 12000 && !seen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(seen()) << "no " << type << " event";
  }

  ~BackupHarness() override { wait_all_done(); }

  // The payloads of "backup-task-<id>", in order.
  std::vector<std::string> payloads(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& e : shell.events())
      if (e.event == "backup-task-" + id) {
        EXPECT_EQ(e.target, "backup_1") << "a backup's events go to the window that started it only";
        out.push_back(e.payload_json);
      }
    return out;
  }

  // The event types, without the byte counts and error lines.
  std::vector<std::string> outline(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& p : payloads(id)) {
      auto v = json::parse(p).value();
      std::string type = v.find("type")->as_string();
      if (type == "stdout" || type == "stderr") continue;
      if (type == "exit") type += " " + json::to_compact(*v.find("value"));
      out.push_back(type);
    }
    return out;
  }

  std::string stderr_text(const std::string& id) {
    std::string out;
    for (const auto& p : payloads(id)) {
      auto v = json::parse(p).value();
      if (v.find("type")->as_string() == "stderr" || v.find("type")->as_string() == "ioerror")
        out += v.find("value")->as_string();
    }
    return out;
  }

  // Starts a backup and waits for its end: the id, or the error reply.
  std::string backup(const std::string& config, const fs::path& path) {
    auto reply = start(config, path);
    if (reply.rfind("ok ", 0) != 0) return reply;
    wait_all_done();
    return reply.substr(3);
  }
};

}  // namespace velmorine::app_backup_test
