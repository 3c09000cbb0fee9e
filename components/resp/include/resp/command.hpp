// Commands as the server reads them: a name and binary-safe arguments,
// encoded as one array of bulk strings. A pipeline is the concatenation.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::resp {

class Command {
 public:
  explicit Command(std::string_view name) { args_.emplace_back(name); }
  Command& arg(std::string_view a) {
    args_.emplace_back(a);
    return *this;
  }
  Command& arg(const char* a) { return arg(std::string_view(a)); }
  Command& arg(const std::string& a) { return arg(std::string_view(a)); }
  Command& arg(std::string&& a) {
    args_.push_back(std::move(a));
    return *this;
  }
  const std::vector<std::string>& args() const { return args_; }

  void encode_into(std::string& out) const;

 private:
  std::vector<std::string> args_;
};

std::string encode(const std::vector<Command>& pipeline);

}  // namespace velmorine::resp
