// The one interface of every key-value store: the key-value session of a
// window's connection. A window holds one backend, shared by all its
// commands: operations may run at the same time, each on its own reference,
// and a backend lives until its last user lets it go.
#pragma once

#include <kvdb/console.hpp>
#include <kvdb/error.hpp>
#include <kvdb/values.hpp>

#include <connection_config/options.hpp>
#include <database/session.hpp>
#include <runtime/abort_signal.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmorine::kvdb {

class KvBackend : public database::KeyValueSession {
 public:

  // For diagnostics only; never holds a secret.
  virtual std::string debug_text() const = 0;

  // Ties every request of the backend to the connection's abort signal
  // (EngineContext::abort); a backend whose transports were registered as
  // it connected has nothing more to do.
  virtual void end_with(const std::shared_ptr<runtime::AbortSignal>& abort) { (void)abort; }

  virtual awaitable<Result<std::vector<NameSpace>, KvError>> namespaces() = 0;
  virtual awaitable<Result<KeysResult, KvError>> keys(std::string ns, std::optional<Cursor> cursor,
                                                      std::uint64_t limit, std::optional<std::string> search) = 0;
  virtual awaitable<Result<KvInput, KvError>> get(std::string ns, Key key) = 0;
  virtual awaitable<Result<GenericValue, KvError>> get_content(std::string ns, Key key) = 0;
  virtual awaitable<Result<void, KvError>> download_content(std::string ns, Key key, std::string path) = 0;
  virtual awaitable<Result<void, KvError>> set(std::string ns, Key key, KvSetInput value) = 0;
  virtual awaitable<Result<void, KvError>> remove(std::string ns, Key key) = 0;  // the `delete` operation
  virtual awaitable<Result<CommandOutput, KvError>> run_command(std::string ns, std::string command,
                                                                bool readonly) = 0;
};

using KvConfig = std::variant<connection_config::CloudflareKvConfig, connection_config::RedisConfig,
                              connection_config::S3Config>;

// `blocking_pool` reads the files of `set` values given by path (Redis and
// Workers KV); without one they are read on the calling task. Everything
// the backend opens or sends ends once `abort` fires.
awaitable<Result<std::shared_ptr<KvBackend>, KvError>> kv_connect(
    KvConfig config, asio::thread_pool* blocking_pool = nullptr,
    std::shared_ptr<runtime::AbortSignal> abort = nullptr);

// Connects, lists the namespaces and one page of the first one's keys, and
// lets the backend go.
awaitable<Result<void, KvError>> kv_test(KvConfig config, std::shared_ptr<runtime::AbortSignal> abort = nullptr);

}  // namespace velmorine::kvdb
