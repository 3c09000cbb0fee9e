// velmorine-ipc's work, separate from main() so it can be driven in-process.
//
// Each input line is {"window": "<label>", "cmd": "<name>", "args": {...}}
// ("window" defaults to "connections", "args" to {}). Each request goes
// through the application's invoke handler, in order, and its answer is one
// output line:
//   {"ok": <JSON reply>}   {"bytes": "<base64 of the raw reply>"}   {"err": <error JSON value>}
// Blank lines are skipped.
#pragma once

#include <app_commands/commands.hpp>

#include <app/app.hpp>
#include <ipc/invoke.hpp>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace velmorine::ipc_runner {

// One request's answer: JSON text (a reply or an error value) or raw bytes,
// either in one vector or in the pieces the reply was written in.
struct Answer {
  enum Kind { Ok, Bytes, Err } kind = Err;
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<ipc::BytePieces> pieces;
};

// The answer's output line (without the line break); raw bytes become base64
// in pieces as they are written, so a large reply is never held twice.
void write_answer(const Answer& answer, std::ostream& out);

// The longest request line taken; a longer one is answered with an error
// and dropped as it is read, never held.
inline constexpr std::size_t max_line_bytes = std::size_t{1} << 30;

class Runner {
 public:
  Runner(app::App& app, app_commands::CommandServices services);
  // Runs one request line and waits for its answer. The line's own buffer
  // becomes the command's argument text, so a large line is held once.
  Answer run_request(std::string line);
  // One line in, one line out (without the line break).
  std::string run_line(const std::string& line);

 private:
  app::App& app_;
  std::shared_ptr<platform::InvokeHandler> handler_;
};

// Reads lines of up to max_line_bytes from `in`; the longer ones are read
// to their end and dropped.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}
  enum class Got { Line, TooLong, End };
  // The next line, without its line break, into `line`.
  Got next(std::string& line);

 private:
  std::istream& in_;
  std::string pending_;  // read past the last line's break
};

// Reads lines from `in` until its end, writing one line to `out` for each.
void run_stream(Runner& runner, std::istream& in, std::ostream& out);


}  // namespace velmorine::ipc_runner
