// The connect and test of the Trino kind.
#include <engines/trino/trino.hpp>

#include <engines/presto/presto.hpp>

namespace velmorine::engines::trino {

void register_adapters(database::EngineRegistry& registry) {
  registry.add<presto::StatementAdapter>(connection_config::ConnectionKind::Trino, presto::trino_dialect);
}

}  // namespace velmorine::engines::trino
