// Input: one selector byte, then the bytes handed to one decoder.
#include <pgsq/messages.hpp>

#include "scram.hpp"

#include <cstddef>
#include <cstdint>

using namespace velmorine::pgsq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint8_t selector = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 2) {
    case 0: {
      // A frame: type byte, the true length, the body.
      std::vector<std::uint8_t> frame;
      frame.push_back(static_cast<std::uint8_t>(rest[0]));
      auto len = static_cast<std::uint32_t>(rest.size() - 1 + 4);
      for (int s = 24; s >= 0; s -= 8) frame.push_back(static_cast<std::uint8_t>(len >> s));
      frame.insert(frame.end(), rest.begin() + 1, rest.end());
      auto m = decode_backend_message(std::move(frame));
      if (m) (void)debug_text(*m);
      break;
    }
    case 1: {
      auto c = ScramClient::start("user", "N");
      if (c && c->read_server_first(rest)) (void)c->verify_server_final(rest);
      break;
    }
  }
  return 0;
}
