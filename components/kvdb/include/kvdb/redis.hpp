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
// A `set` value given by path is read on `blocking_pool` (on the calling
// task without one). `abort` ends the connection whatever the server does
// (resp::ClientOptions::abort).
awaitable<Result<std::shared_ptr<KvBackend>, KvError>> redis_connect(
    connection_config::RedisConfig config, asio::thread_pool* blocking_pool = nullptr,
    std::shared_ptr<runtime::AbortSignal> abort = nullptr);

}  // namespace velmorine::kvdb
