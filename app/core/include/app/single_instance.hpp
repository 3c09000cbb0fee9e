// One running instance per data directory. The first launch binds an AF_UNIX
// socket under $XDG_RUNTIME_DIR (or a private 0700 directory in /tmp) while
// holding an flock guard; a later launch connects, hands over its working
// directory and arguments, and exits 0. The running instance accepts only
// peers of its own user (SO_PEERCRED).
#pragma once

#include <runtime/result.hpp>

#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace velmorine::app {

struct HandOver {
  std::string working_dir;
  std::vector<std::string> args;  // program path first
};

std::vector<std::uint8_t> encode_hand_over(const HandOver& message);
std::optional<HandOver> decode_hand_over(std::span<const std::uint8_t> bytes);

class SingleInstance {
 public:
  // Hand-overs are delivered to `on_message` from the listener thread.
  using Listener = std::function<void(HandOver)>;

  enum class Outcome { Primary, HandedOver };

  // The directory holding the socket and the lock file: $XDG_RUNTIME_DIR, or
  // /tmp/velmorine-<uid> created 0700 (refused when someone else owns it).
  static Result<std::filesystem::path, std::string> runtime_dir();

  // `instance_key` names the instance (derived from the data directory).
  static Result<std::unique_ptr<SingleInstance>, std::string> acquire(const std::filesystem::path& dir,
                                                                      const std::string& instance_key,
                                                                      const HandOver& mine, Outcome& outcome);
  ~SingleInstance();

  void listen(Listener on_message);
  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  SingleInstance() = default;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  std::thread thread_;
};

// A short stable name for a data directory ("velmorine-<16 hex digits>").
std::string instance_key_for(const std::filesystem::path& data_dir);

}  // namespace velmorine::app
