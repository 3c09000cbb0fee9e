// Every kind's record reader over json::ValueSource.
#include "read_kind.hpp"

#define VELMORINE_KIND(E, ...) VELMORINE_READ_KIND(E, velmorine::json::ValueSource)
#include <connection_config/kinds.inc>
#undef VELMORINE_KIND
