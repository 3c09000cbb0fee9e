// Expected results written per group of kinds. Every table must name each
// kind exactly once, so a new kind cannot slip through a table untested:
// expand() fails the test on a kind named twice or not at all.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <connection_config/kinds.hpp>

namespace conncfg_test {

template <class T>
using ByKind = std::vector<std::pair<std::vector<velmorine::connection_config::ConnectionKind>, T>>;

// The expected value of every kind, in kind order; none when the table is
// not complete (the failure names the kinds).
template <class T>
std::optional<std::array<T, velmorine::connection_config::connection_kind_count>> expand(const ByKind<T>& table) {
  namespace cc = velmorine::connection_config;
  std::array<std::optional<T>, cc::connection_kind_count> seen;
  bool complete = true;
  for (const auto& [kinds, expected] : table) {
    for (auto kind : kinds) {
      auto& slot = seen[static_cast<std::size_t>(kind)];
      if (slot) {
        ADD_FAILURE() << cc::display_name(kind) << " is named twice";
        complete = false;
      }
      slot = expected;
    }
  }
  std::string missing;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) missing += (missing.empty() ? "" : ", ") + std::string(cc::kinds[i].name);
  if (!missing.empty()) {
    ADD_FAILURE() << "not named: " << missing;
    complete = false;
  }
  if (!complete) return std::nullopt;
  std::array<T, cc::connection_kind_count> out;
  for (std::size_t i = 0; i < seen.size(); ++i) out[i] = *seen[i];
  return out;
}

}  // namespace conncfg_test
