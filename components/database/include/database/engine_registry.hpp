// The adapters of this build, indexed by kind. A kind with no adapter answers
// "<kind> connections are not available yet in this version." (chDB answers
// its platform refusal instead), without contacting anything.
//
// An engine registers its adapters from its own `register_adapters` (see
// README.md); the registry is filled once, before the first command, and only
// read afterwards, so lookups take no lock.
#pragma once

#include <database/adapter.hpp>

#include <array>
#include <concepts>
#include <memory>
#include <type_traits>

namespace velmorine::database {

class EngineRegistry {
 public:
  // `Adapter` must implement every operation of `EngineAdapter`; a missing
  // one stops the build here.
  template <class Adapter, class... Args>
  void add(connection_config::ConnectionKind kind, Args&&... args) {
    static_assert(std::derived_from<Adapter, EngineAdapter>, "an engine adapter derives from EngineAdapter");
    static_assert(!std::is_abstract_v<Adapter>, "an engine adapter implements connect and test");
    add(kind, std::make_shared<const Adapter>(std::forward<Args>(args)...));
  }
  // One adapter may serve several kinds; a kind registered again takes the later adapter.
  void add(connection_config::ConnectionKind kind, std::shared_ptr<const EngineAdapter> adapter);

  // Null when no engine of this build serves the kind.
  const EngineAdapter* find(connection_config::ConnectionKind kind) const;

  // Some of a kind's databases open in-process on another engine's driver
  // (Turso's local files, on the native driver engine's). That engine
  // registers the opener here, and the kind's adapter finds it in its
  // EngineContext at each connect and test: neither engine links the other,
  // and the order of registration does not matter.
  void add_in_process(connection_config::ConnectionKind kind, std::shared_ptr<const EngineAdapter> opener);
  std::shared_ptr<const EngineAdapter> in_process(connection_config::ConnectionKind kind) const;

  awaitable<Result<DatabaseConnection, DatabaseError>> connect(connection_config::ConnectionConfig config,
                                                               EngineContext context) const;
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(connection_config::ConnectionConfig config,
                                                                    EngineContext context) const;

 private:
  std::array<std::shared_ptr<const EngineAdapter>, connection_config::connection_kind_count> adapters_;
  std::array<std::shared_ptr<const EngineAdapter>, connection_config::connection_kind_count> in_process_;
};

// What a kind answers while no engine of this build serves it.
DatabaseError engine_not_available(connection_config::ConnectionKind kind);

}  // namespace velmorine::database
