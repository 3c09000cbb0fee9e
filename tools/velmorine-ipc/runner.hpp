// velmorine-ipc's work, separate from main() so it can be driven in-process.
//
// Each input line is {"window": "<label>", "cmd": "<name>", "args": {...}}
// ("window" defaults to "connections", "args" to {}). Each request goes
// through the application's invoke handler, in order, and its answer is one
// output line:
//   {"ok": <JSON reply>}   {"bytes": "<base64 of the raw reply>"}   {"err": <error JSON value>}
// Blank lines are skipped.
#pragma once

#include <app/app.hpp>

#include <iosfwd>
#include <memory>
#include <string>

namespace velmorine::ipc_runner {

class Runner {
 public:
  explicit Runner(app::App& app);
  // One line in, one line out (without the line break).
  std::string run_line(const std::string& line);

 private:
  app::App& app_;
  std::shared_ptr<platform::InvokeHandler> handler_;
};

// Reads lines from `in` until its end, writing one line to `out` for each.
void run_stream(Runner& runner, std::istream& in, std::ostream& out);

std::string base64(const std::uint8_t* data, std::size_t size);

}  // namespace velmorine::ipc_runner
