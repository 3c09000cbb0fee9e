// The Redis backend: databases as namespaces, keys by SCAN, values by type,
// writes that replace a key whole, and the console.
#pragma once

#include <runtime/abort_signal.hpp>

#include <kvdb/backend.hpp>

#include <connection_config/options.hpp>

#include <memory>

namespace velmorine::kvdb {

// Opens the connection (TLS when configured), names the client on the server
// and, for a read-only configuration, learns which commands write.
// `abort` ends the connection whatever the server does (resp::ClientOptions::abort).
awaitable<Result<std::shared_ptr<KvBackend>, KvError>> redis_connect(
    connection_config::RedisConfig config, std::shared_ptr<runtime::AbortSignal> abort = nullptr);

}  // namespace velmorine::kvdb
