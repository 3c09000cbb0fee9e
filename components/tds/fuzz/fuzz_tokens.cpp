// Input: one selector byte (how much of the answer is kept), then the bytes
// of one answer's token stream.
#include "tokens.hpp"

#include <cstddef>
#include <cstdint>

using namespace velmorine::tds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Keep keep = data[0] & 1 ? Keep::UntilFirstResult : Keep::FirstResultSet;
  SessionChanges changes;
  auto answer = parse_answer(std::span(data + 1, size - 1), keep, changes);
  if (answer)
    for (const auto& set : answer->results) (void)type_name(set.columns.empty() ? TypeInfo{} : set.columns[0].type);
  return 0;
}
