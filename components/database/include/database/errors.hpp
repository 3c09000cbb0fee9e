// The two error values of the engine layer and their display texts.
//
// Texts compose from the inside out: a variant that wraps another error holds
// that error's display text and inserts it where its template has "{}". A
// `CommandError` adds nothing around a `DatabaseError`, so the page sees the
// engine's own text.
#pragma once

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
  DatabaseErrorKind kind = DatabaseErrorKind::InvalidDatabaseType;
  // The wrapped error's own display text (empty for InvalidDatabaseType).
  std::string inner;

  static DatabaseError io(std::string text) { return {DatabaseErrorKind::Io, std::move(text)}; }
  static DatabaseError blocking_task(std::string text) { return {DatabaseErrorKind::BlockingTask, std::move(text)}; }
  static DatabaseError engine(std::string text) { return {DatabaseErrorKind::Engine, std::move(text)}; }
  static DatabaseError invalid_database_type() { return {DatabaseErrorKind::InvalidDatabaseType, {}}; }

  std::string message() const;
  friend bool operator==(const DatabaseError&, const DatabaseError&) = default;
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
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// The refusal of the chDB kind, which has no engine on this platform.
inline constexpr std::string_view chdb_unsupported_text = "chDB is not supported on the current platform.";

}  // namespace velmorine::database
