// The registry of every engine linked into this build (each folder under
// components/engines/ with a CMakeLists.txt).
#pragma once

#include <database/engine_registry.hpp>

namespace velmorine::engines {

// Built on first use and only read afterwards; it holds the adapters alone,
// no connection and no state of a window.
const database::EngineRegistry& registry();

}  // namespace velmorine::engines
