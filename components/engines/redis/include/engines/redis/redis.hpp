// The Redis kind: a connection holds the key-value session that the
// key-value commands use; it has no SQL session.
#pragma once

#include <database/engine_registry.hpp>

namespace velmorine::engines::redis {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::redis
