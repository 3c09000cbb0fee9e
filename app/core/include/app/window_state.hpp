// Saved window geometry: the table keyed by window label and its file
// ".window-state" (a sequence of records: u16 LE label length, the label in
// UTF-8, then width u32, height u32, x i32, y i32, all little-endian).
#pragma once

#include <runtime/result.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace velmorine::app {

struct WindowState {
  std::uint32_t width = 0, height = 0;  // inner size, logical pixels
  std::int32_t x = 0, y = 0;            // outer frame position, logical pixels
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

using WindowStateTable = std::map<std::string, WindowState>;

// The whole file; none when a record is cut short or a label is not UTF-8
// (then nothing of the file is used).
std::optional<WindowStateTable> decode_window_states(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_window_states(const WindowStateTable& table);

class WindowStateManager {
 public:
  WindowStateManager(std::filesystem::path path, WindowStateTable states);

  const std::filesystem::path& path() const { return path_; }
  std::optional<WindowState> get_window_state(const std::string& label) const;
  // Rewrites the file from the table; failures go to standard error as
  // "WindowStateManager: sync error: {}".
  void sync_window_state() const;
  void remove_window_state(const std::string& label);

  bool is_removed(const std::string& label) const;
  void insert(const std::string& label, WindowState state);
  WindowStateTable snapshot() const;

 private:
  std::filesystem::path path_;
  mutable std::mutex states_mutex_;
  WindowStateTable states_;
  mutable std::mutex removed_mutex_;
  std::set<std::string> removed_labels_;
};

// Reads and decodes the file; an empty table when it is missing or damaged.
WindowStateTable load_window_states(const std::filesystem::path& path);

}  // namespace velmorine::app
