// The local types reach the in-process opener registered for the kind, with
// their record unchanged; without one they are not available.
#include <engines/turso/turso.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::turso {
namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

// Answers with the file it was asked to open.
class FileEcho final : public database::EngineAdapter {
 public:
  // Answers on the error side, so the path comes back as a message and no connection has to be
  // made.
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext) const override {
    // The path is taken out before the coroutine starts and passed by value, so its frame owns the
    // text after config is gone.
    return refuse(file_of(config));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext) const override {
    return echo(file_of(config));
  }

 private:
  // Knows the two local types only; std::get throws for another one, which would fail the test.
  static std::string file_of(const ConnectionConfig& config) {
    const auto& database = config.get<ConnectionKind::Turso>().database;
    if (auto* libsql = std::get_if<connection_config::TursoLibSqlDatabase>(&database)) return libsql->path;
    return std::get<connection_config::TursoLocalDatabase>(database).path;
  }
  static awaitable<Result<DatabaseConnection, DatabaseError>> refuse(std::string file) {
    co_return fail(DatabaseError::engine("opened " + file));
  }
  static awaitable<Result<std::optional<std::string>, DatabaseError>> echo(std::string file) {
    co_return std::optional<std::string>("tested " + file);
  }
};

// Flattens both sides of a result into one string, so a success and a refusal can be compared
// alike.
std::string text_of(const Result<DatabaseConnection, DatabaseError>& r) {
  return r ? "connected" : r.error().message();
}
std::string text_of(const Result<std::optional<std::string>, DatabaseError>& r) {
  return r ? r->value_or("") : r.error().message();
}

TEST(TursoLocalOpener, LocalTypesGoToTheInProcessOpener) {
  // Both registries get the same adapters and differ only in the in-process engine, so a
  // difference in outcome comes from that.
  database::EngineRegistry with, without;
  register_adapters(with);
  with.add_in_process(ConnectionKind::Turso, std::make_shared<const FileEcho>());
  register_adapters(without);
  // The exact text matters: it shows the refusal came from the missing opener and not from
  // FileEcho, whose texts start with "opened" or "tested".
  const std::string refused = "Turso connections are not available yet in this version.";
  const connection_config::TursoDatabaseConfig databases[] = {
      connection_config::TursoLibSqlDatabase{"lib.db"},
      connection_config::TursoLocalDatabase{"turso.db", std::nullopt},
  };
  // Each type has its own file name, so a record swapped or altered on the way would show in the
  // echoed path.
  for (const auto& database : databases) {
    connection_config::TursoConfig record;
    record.database = database;
    const auto config = ConnectionConfig::of<ConnectionKind::Turso>(record);
    const std::string file = std::holds_alternative<connection_config::TursoLibSqlDatabase>(database) ? "lib.db"
                                                                                                     : "turso.db";
    EXPECT_EQ(text_of(test_support::run_task(with.connect(config, {}))), "opened " + file);
    EXPECT_EQ(text_of(test_support::run_task(with.test(config, {}))), "tested " + file);
    // The config is the same one that just succeeded, so the record itself cannot be the reason
    // for the refusal.
    EXPECT_EQ(text_of(test_support::run_task(without.connect(config, {}))), refused);
    EXPECT_EQ(text_of(test_support::run_task(without.test(config, {}))), refused);
  }
}

}  // namespace
}  // namespace velmorine::engines::turso
