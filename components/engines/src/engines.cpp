#include <engines/engines.hpp>

// Each engine's registration function, declared from the list that the build
// writes from the engine folders (components/engines/CMakeLists.txt): an
// engine's header need not be seen here.
#define VELMORINE_ENGINE(name) \
  namespace velmorine::engines::name { void register_adapters(database::EngineRegistry& registry); }
#include "engine_list.inc"
#undef VELMORINE_ENGINE

namespace velmorine::engines {

namespace {

database::EngineRegistry build() {
  database::EngineRegistry registry;
#define VELMORINE_ENGINE(name) name::register_adapters(registry);
#include "engine_list.inc"
#undef VELMORINE_ENGINE
  return registry;
}

}  // namespace

const database::EngineRegistry& registry() {
  static const database::EngineRegistry engines = build();
  return engines;
}

}  // namespace velmorine::engines
