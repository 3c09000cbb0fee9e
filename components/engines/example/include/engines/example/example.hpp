// Example behind the engine interface.
#pragma once

#include <database/engine_registry.hpp>

namespace velmorine::engines::example {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::example
