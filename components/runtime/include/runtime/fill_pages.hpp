// Memory that a large result is about to fill from start to end.
#pragma once

#include <cstddef>

namespace velmorine::runtime {

// Asks for huge pages over the part of [data, data + size) that can hold
// them, and with `populate` maps every page at once instead of one fault per
// 4 KiB page as the writes reach them: for results of many megabytes the
// faults cost more than the copies. Both are hints; where the system refuses
// them the pages come as before. `data` must be the start of a mapping of its
// own or of a block no one else uses.
void prepare_for_filling(void* data, std::size_t size, bool populate);

}  // namespace velmorine::runtime
