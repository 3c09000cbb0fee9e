/*
 * Turns an error into the message to show. What `text` holds depends on the kind: the expected
 * cursor or type for the first two, and the detail after a prefix for several others. `Command`
 * and `Proxy` pass it on unchanged, and kinds with a fixed sentence ignore it.
 */
#include <kvdb/error.hpp>

namespace velmorine::kvdb {

std::string KvError::message() const {
  switch (kind) {
    case KvErrorKind::InvalidCursor:
      return "Error: 'Cursor' should be a '" + text + "', NOTE: this error should not occur.";
    case KvErrorKind::DataTypeMismatch:
      return "Error: Data type mismatch, expected '" + text + "' but received '" + received +
             "', NOTE: this error should not occur.";
    case KvErrorKind::GetContentUnsupported:
      return "Error: 'get_content' is not supported by this database, NOTE: this error should not occur.";
    case KvErrorKind::DownloadContentUnsupported:
      return "Error: 'download_content' is not supported by this database, NOTE: this error should not occur.";
    case KvErrorKind::KeyNotFound:
      return "Key does not exist";
    case KvErrorKind::Command:
    case KvErrorKind::Proxy:
      return text;
    case KvErrorKind::Io:
      return "IO error: " + text;
    case KvErrorKind::Redis:
    case KvErrorKind::Message:
      return "Error: " + text;
    case KvErrorKind::Http:
      return "HTTP: " + text;
    case KvErrorKind::Url:
      return "URL error: " + text;
    case KvErrorKind::ReadOnly:
      return "Error: The current connection is 'Read-only' mode";
  }
  // Reached for a `kind` that no case names.
  return text;
}

// Both failures in `key_to_bytes`, a text too short and digits that do not decode, return this
// same error.
KvError invalid_hex_key() { return KvError::mismatch("Hex Bytes", "Invalid Hex String"); }

}  // namespace velmorine::kvdb
