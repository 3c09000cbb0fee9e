// The two error values of the engine layer and their display texts.
//
// Texts compose from the inside out: a variant that wraps another error holds
// that error's display text and inserts it where its template has "{}". A
// `CommandError` adds nothing around a `DatabaseError`, so the page sees the
// engine's own text.
//
// An engine's failure also keeps the cause its client classified (a refused
// login, a dropped connection, ...). The cause is for the back end to decide
// on; the page only ever gets the text, and equality is about the text alone,
// so two failures that read the same are the same failure to every caller.
#pragma once

#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmorine::database {

// The engine layer's own failures have their own templates; every engine's
// failure is the text its client's error enumeration rendered, shown as is.
enum class DatabaseErrorKind : std::uint8_t {
  Io,
  BlockingTask,
  Engine,
  InvalidDatabaseType,
};

struct DatabaseError {
  using Cause = runtime::FailureCause;

  DatabaseErrorKind kind = DatabaseErrorKind::InvalidDatabaseType;
  // The wrapped error's own display text (empty for InvalidDatabaseType).
  std::string inner;
  // Engine and Io: what the engine's client made of the failure.
  Cause cause = Cause::Unclassified;

  static DatabaseError io(std::string text, Cause cause = Cause::Unclassified) {
    return {DatabaseErrorKind::Io, std::move(text), cause};
  }
  static DatabaseError blocking_task(std::string text) { return {DatabaseErrorKind::BlockingTask, std::move(text)}; }
  static DatabaseError engine(std::string text, Cause cause = Cause::Unclassified) {
    return {DatabaseErrorKind::Engine, std::move(text), cause};
  }
  // A client's error as it is: its display text and its cause.
  template <class ClientError>
  static DatabaseError of_client(const ClientError& e) {
    return engine(std::string(e.message()), e.cause());
  }
  static DatabaseError invalid_database_type() { return {DatabaseErrorKind::InvalidDatabaseType, {}}; }

  std::string message() const;
  friend bool operator==(const DatabaseError& a, const DatabaseError& b) {
    return a.kind == b.kind && a.inner == b.inner;
  }
};

enum class CommandErrorKind : std::uint8_t { NotConnected, Cancelled, Database, Io, Message, SecretResolve };

struct CommandError {
  CommandErrorKind kind = CommandErrorKind::NotConnected;
  DatabaseError database;  // for Database
  std::string text;        // for Io, Message (shown unchanged) and SecretResolve (the resolution error's text)

  static CommandError not_connected() { return {CommandErrorKind::NotConnected, {}, {}}; }
  static CommandError cancelled() { return {CommandErrorKind::Cancelled, {}, {}}; }
  static CommandError from(DatabaseError e) { return {CommandErrorKind::Database, std::move(e), {}}; }
  static CommandError io(std::string t) { return {CommandErrorKind::Io, {}, std::move(t)}; }
  static CommandError message_text(std::string t) { return {CommandErrorKind::Message, {}, std::move(t)}; }
  static CommandError secret_resolve(std::string t) { return {CommandErrorKind::SecretResolve, {}, std::move(t)}; }

  std::string message() const;
  // The engine client's classification when a database error is held.
  runtime::FailureCause cause() const {
    return kind == CommandErrorKind::Database ? database.cause : runtime::FailureCause::Unclassified;
  }
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// The refusal of the chDB kind, which has no engine on this platform.
inline constexpr std::string_view chdb_unsupported_text = "chDB is not supported on the current platform.";

}  // namespace velmorine::database
