// The loopback bridge: a Shell whose "windows" are browser pages. It listens
// on 127.0.0.1 (a random port unless one is given) and checks on every
// request a random per-run token (in the path prefix /t/<token>/ or the
// cookie it sets from there), the Host, and the Origin when one is sent.
//
//   <base> = http://127.0.0.1:<port>/t/<token>
//   <base>/connections.html, <base>/settings.html   a page as that window
//   <base>/database.html?connection=<JSON record>    a database window
//   <base>/w/<window id>/<page>                      a window the back end built
//
// IPC is the same contract as the desktop shell (invoke key header, plus the
// window id header); events reach pages through a long poll.
#pragma once

#include <platform/assets.hpp>
#include <platform/shell.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmorine::platform_bridge {

struct BridgeOptions {
  std::uint16_t port = 0;
  // Bounds on what one client can hold: open connections (each a thread),
  // the time a request may take to arrive (head and body), a body's size.
  std::size_t max_connections = 64;
  std::chrono::milliseconds request_timeout{30'000};
  std::size_t body_limit = 256 * 1024 * 1024;
  // Told about every window the back end builds: its label and its URL.
  std::function<void(const std::string& label, const std::string& url)> on_window;
};

class BridgeShell;

std::unique_ptr<platform::Shell> make_bridge_shell(std::string invoke_key, const platform::AssetSource& assets,
                                                   BridgeOptions options, std::string& error);

// The base URL with the token (for a shell made by make_bridge_shell).
std::string bridge_base_url(platform::Shell& shell);

}  // namespace velmorine::platform_bridge
