/*
 * Keeps headers in insertion order and lets a name repeat, matching names without regard to ASCII
 * case. append adds duplicates, while set leaves a single entry for its name.
 */
#include <http/headers.hpp>

#include <runtime/ascii_case.hpp>

#include <algorithm>

namespace velmorine::http {

bool same_header_name(std::string_view a, std::string_view b) { return runtime::ascii_iequals(a, b); }

void HeaderMap::append(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

void HeaderMap::set(std::string_view name, std::string value) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Header& h) { return same_header_name(h.first, name); });
  if (it == entries_.end()) {
    entries_.emplace_back(std::string(name), std::move(value));
    return;
  }
  it->second = std::move(value);
  // The first match keeps its place and spelling; later ones are dropped. For entries A, X, B, X
  // and name X, keep is 1 and the entry at index 3 goes.
  const auto keep = static_cast<std::size_t>(it - entries_.begin());
  std::size_t i = 0;
  std::erase_if(entries_, [&](const Header& h) { return i++ > keep && same_header_name(h.first, name); });
}

void HeaderMap::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Header& h) { return same_header_name(h.first, name); });
}

// The pointer refers into the stored entries, so don't hold it across a change to the map.
const std::string* HeaderMap::first(std::string_view name) const {
  for (const auto& [key, value] : entries_)
    if (same_header_name(key, name)) return &value;
  return nullptr;
}

std::vector<std::string_view> HeaderMap::all(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& [key, value] : entries_)
    if (same_header_name(key, name)) out.emplace_back(value);
  return out;
}

}  // namespace velmorine::http
