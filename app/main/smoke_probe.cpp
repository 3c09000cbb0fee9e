#include "smoke_probe.hpp"

#include <platform_gtk/gtk_shell.hpp>

#include <json/write.hpp>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Once <dir>/close-connections appears, the connections page closes its own
// window the way its title bar does, so the application saves the geometry
// and ends as it would for a user.
void close_when_asked(velmorine::app::App& app, const std::string& dir) {
  using namespace std::chrono_literals;
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (std::filesystem::exists(dir + "/close-connections")) {
      velmorine::platform_gtk::call_page_function(
          app.shell, "connections", "return await window.__VELMORINE_IPC__.invoke('shell:window_close', {});",
          [](std::string) {});
      return;
    }
    std::this_thread::sleep_for(100ms);
  }
}

// Runs `body` as an async function in the connections page; its answer, or
// nothing when the page did not answer in time.
// A text as a JavaScript string literal (JSON's string form is one).
std::string quoted(const std::string& text) {
  std::string out;
  velmorine::json::append_string(out, text);
  return out;
}

std::optional<std::string> ask_page(velmorine::app::App& app, const std::string& body) {
  using namespace std::chrono_literals;
  auto answer = std::make_shared<std::promise<std::string>>();
  auto future = answer->get_future();
  velmorine::platform_gtk::call_page_function(app.shell, "connections", body,
                                              [answer](std::string r) { answer->set_value(std::move(r)); });
  if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace

void start_smoke_probe_if_asked(velmorine::app::App& app) {
  const char* dir = std::getenv("VELMORINE_SMOKE_PROBE");
  if (dir == nullptr || *dir == '\0') return;
  std::string out = dir;
  std::thread([&app, out] {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(300ms);
      if (!app.shell.has_window("connections")) continue;
      auto result = ask_page(app, "return await window.__VELMORINE_IPC__.invoke('get_theme', {});");
      if (!result || result->rfind("error:", 0) == 0) continue;
      // A request without the invoke key must be refused.
      if (auto status = ask_page(app, "const r = await fetch('app://localhost/__ipc/get_theme', "
                                      "{method: 'POST', body: '{}'}); return r.status;"))
        std::ofstream(out + "/keyless.txt") << *status;
      // Raw bytes must reach the page unchanged.
      std::ofstream(out + "/probe.bin", std::ios::binary) << std::string("\0\xFF" "A", 3);
      if (auto bytes = ask_page(app, "const b = await window.__VELMORINE_IPC__.invoke('shell:fs_read_file', "
                                     "{path: " + quoted(out + "/probe.bin") +
                                     "}); return Array.from(new Uint8Array(b)).join(',');"))
        std::ofstream(out + "/bytes.txt") << *bytes;
      std::this_thread::sleep_for(1500ms);  // let the page paint
      velmorine::platform_gtk::save_screenshot(app.shell, out + "/screen.png");
      std::ofstream(out + "/theme.json") << *result;
      close_when_asked(app, out);
      return;
    }
    std::ofstream(out + "/theme.json") << "error: no answer";
  }).detach();
}
