// The Cloudflare Workers KV backend: namespaces, key pages, reads and writes
// through the account's REST API with a bearer token.
#pragma once

#include <kvdb/backend.hpp>

#include <connection_config/options.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace velmorine::kvdb {

inline constexpr std::string_view cloudflare_api_origin = "https://api.cloudflare.com";

// Sends nothing. `api_origin` is where the REST API lives (tests point it at
// a loopback stand-in).
// A `set` value given by path is read on `blocking_pool` (on the calling
// task without one).
std::shared_ptr<KvBackend> cloudflare_kv_backend(connection_config::CloudflareKvConfig config,
                                                 std::string api_origin = std::string(cloudflare_api_origin),
                                                 asio::thread_pool* blocking_pool = nullptr);

}  // namespace velmorine::kvdb
