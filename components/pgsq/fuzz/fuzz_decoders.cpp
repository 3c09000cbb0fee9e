// Input: one selector byte, then the bytes handed to one decoder.
#include <pgsq/messages.hpp>
#include <pgsq/raw_rows.hpp>

#include "scram.hpp"

#include <cstddef>
#include <cstdint>

using namespace velmorine::pgsq;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint8_t selector = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 3) {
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
    case 2: {
      // A DataRow body into the row store, then every cell read back.
      RawRows rows;
      auto body = std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
      if (rows.append(body) && rows.append(body)) {
        std::size_t total = 0;
        for (const RawRow row : rows)
          for (const RawRow::Cell cell : row) total += cell ? cell->size() : 1;
        RawRows copy = rows;
        if (copy.size() != 2 || total > 2 * rest.size()) __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
