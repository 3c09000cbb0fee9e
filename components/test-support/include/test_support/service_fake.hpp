// One of the SQLite-backed service stand-ins of
// tools/velmorine-ipc/tests/sql_service_fakes.py, started for a test
// executable: it serves on loopback until the executable ends.
//
//   auto base = test_support::start_service_fake("rqlite", "Basic dTpw");   // "http://127.0.0.1:PORT"
#pragma once

#include <cstdio>
#include <string>

namespace velmorine::test_support {

// The fake's base URL; empty when it could not start.
inline std::string start_service_fake(const std::string& kind, const std::string& auth, const std::string& more = "") {
  const std::string command = "exec python3 " VELMORINE_SOURCE_DIR "/tools/velmorine-ipc/tests/sql_service_fakes.py " +
                              kind + " '" + auth + "' " + more;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return {};
  char line[256] = {};
  if (!std::fgets(line, sizeof line, out)) return {};
  std::string base(line);
  while (!base.empty() && (base.back() == '\n' || base.back() == '\r')) base.pop_back();
  return base;  // the pipe stays open: the fake lives as long as this process
}

}  // namespace velmorine::test_support
