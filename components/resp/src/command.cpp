/*
 * Turns commands into the length-prefixed arrays that a Redis server reads, so an argument may
 * hold any bytes, CRLF included.
 */
#include <resp/command.hpp>

namespace velmorine::resp {

void Command::encode_into(std::string& out) const {
  out += '*';
  out += std::to_string(args_.size());
  out += "\r\n";
  for (const auto& a : args_) {
    out += '$';
    out += std::to_string(a.size());
    out += "\r\n";
    out += a;
    out += "\r\n";
  }
}

std::string encode(const std::vector<Command>& pipeline) {
  // Sixteen bytes per argument cover its prefix and line ends; a low guess costs only a
  // reallocation.
  std::size_t size = 0;
  for (const auto& c : pipeline)
    for (const auto& a : c.args()) size += a.size() + 16;
  std::string out;
  out.reserve(size + 16);
  for (const auto& c : pipeline) c.encode_into(out);
  return out;
}

}  // namespace velmorine::resp
