/*
 * Holds window geometry by label in memory and converts the table to and from a flat binary file.
 * A record is a 2-byte little-endian label length, the label, then width, height, x and y as
 * 4-byte little-endian values. load_window_states fills a table from disk, and sync_window_state
 * writes the manager's whole table back. One mutex guards the table and another the set of removed
 * labels. insert changes memory only, so its effect lasts past exit only if a sync follows.
 */
#include <app/window_state.hpp>

#include <runtime/files.hpp>
#include <runtime/ids.hpp>
#include <app/data_dir.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace velmorine::app {
namespace {

constexpr std::size_t window_state_file_limit = std::size_t{16} << 20;

// The caller must have checked that four bytes are there. Shifting byte by byte makes the result
// independent of host byte order and alignment: 84 03 00 00 gives 0x384, or 900.
std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void put_state_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// A label that runs past the end, is not UTF-8 or lacks its 16 geometry bytes rejects the whole
// input, including records already read. Empty input gives an empty table.
std::optional<WindowStateTable> decode_window_states(std::span<const std::uint8_t> bytes) {
  WindowStateTable table;
  std::size_t at = 0;
  // at never passes bytes.size(), so this unsigned subtraction cannot wrap.
  while (bytes.size() - at >= 2) {
    std::size_t n = std::size_t(bytes[at]) | (std::size_t(bytes[at + 1]) << 8);
    at += 2;
    if (bytes.size() - at < n) return std::nullopt;
    auto label = bytes.subspan(at, n);
    if (!runtime::valid_utf8(std::string_view(reinterpret_cast<const char*>(label.data()), label.size()))) return std::nullopt;
    at += n;
    if (bytes.size() - at < 16) return std::nullopt;
    WindowState s;
    s.width = read_u32(&bytes[at]);
    s.height = read_u32(&bytes[at + 4]);
    s.x = static_cast<std::int32_t>(read_u32(&bytes[at + 8]));
    s.y = static_cast<std::int32_t>(read_u32(&bytes[at + 12]));
    at += 16;
    if (s.width == 0) s.width = 10;
    if (s.height == 0) s.height = 10;
    // If a label occurs twice, the later record wins.
    table[std::string(label.begin(), label.end())] = s;
  }
  return table;
}

std::vector<std::uint8_t> encode_window_states(const WindowStateTable& table) {
  std::vector<std::uint8_t> out;
  for (const auto& [label, s] : table) {
    // Longer labels cannot be represented; the system's own labels are short.
    if (label.size() > 0xFFFF) continue;
    out.push_back(static_cast<std::uint8_t>(label.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(label.size() >> 8));
    out.insert(out.end(), label.begin(), label.end());
    put_state_u32(out, s.width == 0 ? 10 : s.width);
    put_state_u32(out, s.height == 0 ? 10 : s.height);
    // Negative positions wrap modulo 2^32 and the decoder casts them back: -10 is stored as
    // 0xFFFFFFF6.
    put_state_u32(out, static_cast<std::uint32_t>(s.x));
    put_state_u32(out, static_cast<std::uint32_t>(s.y));
  }
  return out;
}

WindowStateManager::WindowStateManager(std::filesystem::path path, WindowStateTable states)
    : path_(std::move(path)), states_(std::move(states)) {}

std::optional<WindowState> WindowStateManager::get_window_state(const std::string& label) const {
  std::lock_guard lock(states_mutex_);
  auto it = states_.find(label);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

void WindowStateManager::sync_window_state() const {
  // Held for the whole write, so concurrent writers never interleave.
  std::lock_guard lock(states_mutex_);
  auto bytes = encode_window_states(states_);
  auto r = write_file_atomically(path_, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A failed write is only logged; the table stays in memory, and the next sync writes all of it
  // again.
  if (!r) {
    std::fprintf(stderr, "WindowStateManager: sync error: %s\n", r.error().c_str());
    std::fflush(stderr);
  }
}

// The label is marked before its entry goes, so whoever finds the entry gone also sees is_removed
// return true. insert does not consult that set; callers that must respect a removal have to ask
// first.
void WindowStateManager::remove_window_state(const std::string& label) {
  {
    std::lock_guard lock(removed_mutex_);
    removed_labels_.insert(label);
  }
  bool removed;
  {
    std::lock_guard lock(states_mutex_);
    removed = states_.erase(label) != 0;
  }
  // sync_window_state takes states_mutex_ itself, so the block above must have released it.
  if (removed) sync_window_state();
}

bool WindowStateManager::is_removed(const std::string& label) const {
  std::lock_guard lock(removed_mutex_);
  return removed_labels_.count(label) != 0;
}

void WindowStateManager::insert(const std::string& label, WindowState state) {
  std::lock_guard lock(states_mutex_);
  states_[label] = state;
}

WindowStateTable WindowStateManager::snapshot() const {
  std::lock_guard lock(states_mutex_);
  return states_;
}

// A file that cannot be read or decoded yields an empty table, so windows then open at their
// default sizes.
WindowStateTable load_window_states(const std::filesystem::path& path) {
  // Through the bounded reader: a FIFO or device of that name must not hold
  // up start-up; a geometry table is a few hundred bytes a window.
  auto read = runtime::read_regular_file(path.string(), window_state_file_limit);
  if (!read) return {};
  std::vector<std::uint8_t> bytes(read->begin(), read->end());
  return decode_window_states(bytes).value_or(WindowStateTable{});
}

}  // namespace velmorine::app
