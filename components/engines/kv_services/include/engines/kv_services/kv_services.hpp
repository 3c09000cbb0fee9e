// The Cloudflare Workers KV and S3 kinds: a connection holds the key-value
// session that the key-value commands use; it has no SQL session.
#pragma once

#include <database/engine_registry.hpp>

namespace velmorine::engines::kv_services {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::kv_services
