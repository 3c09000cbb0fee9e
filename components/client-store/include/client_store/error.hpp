// The local store's error values and their display texts.
#pragma once

#include <runtime/result.hpp>

#include <string>
#include <string_view>

namespace velmorine::client_store {

// Sealing or opening a stored connection configuration.
struct CryptoError {
  enum class Kind { Encrypt, Decrypt, EncryptedData, Json };
  Kind kind;
  std::string detail;  // the JSON writer's or reader's text (Json only)
  std::string message() const;
};

// Turning result rows into records.
struct RowError {
  enum class Kind { Value, Message, Sqlite };
  Kind kind;
  std::string column;  // Value only
  std::string text;
  std::string message() const;
};

struct StoreError {
  enum class Kind { Io, Database, Deserialize, DeserializeJson, Crypto };
  Kind kind;
  std::string detail;  // the carried error's display text
  std::string message() const;

  static StoreError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static StoreError database(std::string d) { return {Kind::Database, std::move(d)}; }
  static StoreError deserialize(const RowError& e) { return {Kind::Deserialize, e.message()}; }
  static StoreError crypto(const CryptoError& e) { return {Kind::Crypto, e.message()}; }
  static StoreError deserialize_json(std::string d) { return {Kind::DeserializeJson, std::move(d)}; }
  // An update of a row sealed under a key other than the store's: writing it
  // would lose what that key still reads, so the row is left as it is.
  static StoreError sealed_under_another_key(std::string_view what) {
    return {Kind::Crypto, "Decrypt failed: this " + std::string(what) +
                              " was saved under another store key and is left unchanged"};
  }
};

template <class T>
using StoreResult = Result<T, StoreError>;

}  // namespace velmorine::client_store
