// Cloudflare D1 behind the engine interface: connect builds the client and
// sends nothing; test runs "SELECT 1".
#pragma once

#include <engines/cloudflare_d1/client.hpp>
#include <database/engine_registry.hpp>

namespace velmorine::engines::cloudflare_d1 {

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::cloudflare_d1
