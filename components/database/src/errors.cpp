/*
 * Renders the two error records as text, choosing the wording by kind; some kinds add a prefix,
 * others pass the stored text through.
 */
#include <database/errors.hpp>

namespace velmorine::database {

std::string DatabaseError::message() const {
  switch (kind) {
    case DatabaseErrorKind::Io:
      return "IO error: " + inner;
    case DatabaseErrorKind::BlockingTask:
      return "Run blocking task error: " + inner;
    case DatabaseErrorKind::InvalidDatabaseType:
      return "Invalid database type, NOTE: this error should not occur";
    case DatabaseErrorKind::Engine:
      // The engine's client has already rendered its own text.
      return inner;
  }
  // Reached only by a kind value that no case above names.
  return inner;
}

std::string CommandError::message() const {
  switch (kind) {
    case CommandErrorKind::NotConnected:
      return "Database not connected";
    case CommandErrorKind::Cancelled:
      return "Database connection has been cancelled";
    case CommandErrorKind::Database:
      // The wrapped error renders itself, so an Io failure with "disk full" reads "IO error: disk
      // full".
      return database.message();
    case CommandErrorKind::Io:
    case CommandErrorKind::Message:
      return text;
    case CommandErrorKind::SecretResolve:
      return "Secret resolve error: " + text;
  }
  return text;
}

}  // namespace velmorine::database
