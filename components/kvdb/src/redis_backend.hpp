// The Redis backend object. One client without a database for commands that
// need none, and one client per database, each selecting its database on
// every (re)connect: a database the server refuses fails the operation
// before its command is sent anywhere.
#pragma once

#include <kvdb/backend.hpp>
#include <resp/client.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace velmorine::kvdb {

class RedisBackend final : public KvBackend {
 public:
  RedisBackend(resp::ClientOptions options, std::shared_ptr<resp::Client> main, bool readonly,
               std::set<std::string> write_commands, asio::thread_pool* blocking_pool = nullptr)
      : options_(std::move(options)),
        main_(std::move(main)),
        readonly_(readonly),
        write_commands_(std::move(write_commands)),
        blocking_pool_(blocking_pool) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::Redis; }
  std::string debug_text() const override;
  awaitable<Result<std::vector<NameSpace>, KvError>> namespaces() override;
  awaitable<Result<KeysResult, KvError>> keys(std::string ns, std::optional<Cursor> cursor, std::uint64_t limit,
                                              std::optional<std::string> search) override;
  awaitable<Result<KvInput, KvError>> get(std::string ns, Key key) override;
  awaitable<Result<GenericValue, KvError>> get_content(std::string ns, Key key) override;
  awaitable<Result<void, KvError>> download_content(std::string ns, Key key, std::string path) override;
  awaitable<Result<void, KvError>> set(std::string ns, Key key, KvSetInput value) override;
  awaitable<Result<void, KvError>> remove(std::string ns, Key key) override;
  awaitable<Result<CommandOutput, KvError>> run_command(std::string ns, std::string command, bool readonly) override;

  // Whether a console line's command writes, judged by the server's own flags.
  bool writes(const std::vector<std::string>& words) const;

 private:
  awaitable<Result<std::shared_ptr<resp::Client>, KvError>> client_for(std::string ns);

  resp::ClientOptions options_;
  std::shared_ptr<resp::Client> main_;
  bool readonly_;
  std::set<std::string> write_commands_;  // lower case; "container|sub" for subcommands
  asio::thread_pool* blocking_pool_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<resp::Client>> databases_;
};

// The server's commands (and subcommands) flagged "write" or "may_replicate",
// and its scripting commands not flagged "readonly", from the reply of COMMAND.
std::set<std::string> write_commands_from(const resp::Reply& command_reply);

// The same for a server that will not answer COMMAND: the commands Redis 7
// flags so.
std::set<std::string> known_write_commands();

// CLIENT SETNAME "Velmorine", on every connection the backend opens to a
// server (once, on its first connection).
awaitable<Result<void, KvError>> name_client(resp::Client& client);

}  // namespace velmorine::kvdb
