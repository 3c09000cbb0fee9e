/*
 * Builds the message texts of the store's error types: the kind picks a fixed prefix, and the
 * detail, where there is one, follows. StoreError with kind Io and detail "disk full" reads "Local
 * data IO: disk full".
 */
#include <client_store/error.hpp>

namespace velmorine::client_store {

std::string CryptoError::message() const {
  switch (kind) {
    case Kind::Encrypt: return "Encrypt failed";
    case Kind::Decrypt: return "Decrypt failed";
    case Kind::EncryptedData: return "Invalid encrypted data";
    case Kind::Json: return "JSON: " + detail;
  }
  // Gives every path a return value, for a kind that no case names.
  return {};
}

std::string RowError::message() const {
  switch (kind) {
    case Kind::Value: return "Deserialization failed for column: " + column + " error: " + text;
    case Kind::Message: return "Deserialization error: " + text;
    case Kind::Sqlite: return "SQLite error: " + text;
  }
  return {};
}

std::string StoreError::message() const {
  switch (kind) {
    case Kind::Io: return "Local data IO: " + detail;
    case Kind::Database: return "Local data database: " + detail;
    case Kind::Deserialize: return "Local data Deserialize: " + detail;
    case Kind::DeserializeJson: return "Local data Deserialize JSON: " + detail;
    case Kind::Crypto: return "Local data Crypto: " + detail;
  }
  return {};
}

}  // namespace velmorine::client_store
