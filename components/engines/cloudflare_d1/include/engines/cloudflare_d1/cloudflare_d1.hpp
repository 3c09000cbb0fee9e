// Cloudflare D1 behind the engine interface: connect builds the client and
// sends nothing; test runs "SELECT 1".
#pragma once

#include <engines/cloudflare_d1/client.hpp>
#include <database/engine_registry.hpp>

#include <memory>

namespace velmorine::engines::cloudflare_d1 {

std::shared_ptr<database::SqlSession> d1_session(CloudflareD1Client client);

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::cloudflare_d1
