/*
 * Stores providers with their config sealed inside a small JSON envelope and their models as plain
 * JSON text. Configs are sealed before the lock is taken; the two readers copy the stored text out
 * under the lock and open it afterwards. An update instead opens the old config while still
 * holding the lock, to decide whether it may be replaced. Rows whose config is still plain JSON
 * are read as they are and become sealed at their next update.
 */
#include <client_store/crypto.hpp>
#include <client_store/providers.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/base64.hpp>

#include <openssl/crypto.h>

#include "statement.hpp"

namespace velmorine::client_store {

namespace {

// The envelope's only member name. seal_provider_config spells the same name out in its literal,
// so the two must match.
constexpr std::string_view kSealedKey = "sealed";

// Overwrites the bytes in place and leaves the length as it was, so use it only on a text that is
// no longer needed.
void cleanse(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}

// A stored JSON text that must hold one kind of value; the error says where
// the text stopped being JSON or which kind it held, never what it held.
StoreResult<json::Value> parse_stored(std::string_view text, json::Kind wanted, std::string_view expected) {
  auto value = json::parse(text, json::ObjectOrder::Sorted);
  if (!value) return fail(StoreError::deserialize_json(value.error().message()));
  if (value->kind() != wanted)
    return fail(StoreError::deserialize_json("invalid type: " + kind_word(*value) + ", expected " + std::string(expected)));
  return std::move(*value);
}

// Tells an envelope from a plain config by its exact shape: {"sealed":"..."} matches, but a second
// member or a value that is not a string makes it a plain config. The returned pointer leads into
// v and is good only as long as v is.
const std::string* sealed_text(const json::Value& v) {
  if (!v.is_object() || v.as_object().size() != 1) return nullptr;
  const json::Member& m = v.as_object().front();
  return m.key == kSealedKey && m.value.is_string() ? &m.value.as_string() : nullptr;
}

StoreResult<std::vector<ProviderRow>> read_provider_rows(sqlite3* db) {
  auto s = Statement::prepare(db, "SELECT id, name, config, models FROM provider ORDER BY id");
  if (!s) return fail(s.error());
  auto rows = provider_from_row(s->get());
  if (!rows) return fail(StoreError::deserialize(rows.error()));
  return std::move(*rows);
}

// config must already be the sealed envelope text; nothing here encrypts it.
StoreResult<std::int64_t> run_provider_create(sqlite3* db, const std::string& name, const std::string& config,
                                     const std::string& models) {
  auto s = Statement::prepare(db, "INSERT INTO provider (name, config, models) VALUES (?1, ?2, ?3) RETURNING id");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, name); !r) return fail(r.error());
  if (auto r = s->bind_text(2, config); !r) return fail(r.error());
  if (auto r = s->bind_text(3, models); !r) return fail(r.error());
  return single_int64(*s, "id");
}

StoreResult<void> run_provider_update(sqlite3* db, std::int64_t id, const std::string& name, const std::string& config,
                             const std::string& models) {
  auto s = Statement::prepare(db, "UPDATE provider SET name = ?1, config = ?2, models = ?3 WHERE id = ?4");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, name); !r) return r;
  if (auto r = s->bind_text(2, config); !r) return r;
  if (auto r = s->bind_text(3, models); !r) return r;
  if (auto r = s->bind_int64(4, id); !r) return r;
  return s->execute();
}

StoreResult<void> run_provider_delete(sqlite3* db, std::int64_t id) {
  auto s = Statement::prepare(db, "DELETE FROM provider WHERE id = ?1");
  if (!s) return fail(s.error());
  if (auto r = s->bind_int64(1, id); !r) return r;
  return s->execute();
}

// Two levels of outcome: a failure means the query went wrong, while success with an empty
// optional is what the callers treat as no such provider.
StoreResult<std::optional<std::string>> run_select_config(sqlite3* db, std::int64_t id) {
  auto s = Statement::prepare(db, "SELECT config FROM provider WHERE id = ?1");
  if (!s) return fail(s.error());
  if (auto r = s->bind_int64(1, id); !r) return fail(r.error());
  return single_text(*s, "config");
}

}  // namespace

std::string kind_word(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "boolean";
    // Both integer kinds share one word, so an error message does not reveal the sign of the
    // value.
    case json::Kind::Unsigned:
    case json::Kind::Negative: return "integer";
    case json::Kind::Float: return "floating point";
    case json::Kind::String: return "string";
    case json::Kind::Array: return "sequence";
    case json::Kind::Object: return "map";
  }
  return {};
}

// Produces the text for the config column. The config {} is 2 bytes, seals to 30 and becomes 40
// base64 characters inside the envelope.
StoreResult<std::string> seal_provider_config(const json::Value& config, const ConfigKey& key) {
  std::string plain = json::to_compact(config);
  auto sealed = seal(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), key);
  // Comes before the check so that the clear text is wiped whether or not sealing worked.
  cleanse(plain);
  if (!sealed) return fail(StoreError::crypto(sealed.error()));
  std::string out = "{\"sealed\":\"";
  // Base64 uses no quotes or backslashes, so its output can stand inside the JSON string without
  // escaping.
  out += runtime::base64_encode(std::string_view(reinterpret_cast<const char*>(sealed->data()), sealed->size()));
  out += "\"}";
  return out;
}

StoreResult<json::Value> open_provider_config(std::string_view stored, const ConfigKey& key) {
  auto outer = parse_stored(stored, json::Kind::Object, "a map");
  if (!outer) return outer;
  // Points into outer, which therefore has to stay alive until the text has been decoded.
  const std::string* envelope = sealed_text(*outer);
  if (!envelope) return outer;  // written before configurations were sealed
  auto bytes = runtime::base64_decode(*envelope, runtime::Base64Padding::Required);
  // Reported as a Crypto error, as a failed decryption is, because update_provider refuses to
  // overwrite a row on that kind.
  if (!bytes) return fail(StoreError::crypto(CryptoError{CryptoError::Kind::EncryptedData, {}}));
  auto plain = open_sealed(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), key);
  if (!plain) return fail(StoreError::crypto(plain.error()));
  // The parser reads text, so the plaintext exists twice for a moment; the vector is wiped at once
  // and the string after the parse.
  std::string text(plain->begin(), plain->end());
  if (!plain->empty()) OPENSSL_cleanse(plain->data(), plain->size());
  auto config = parse_stored(text, json::Kind::Object, "a map");
  cleanse(text);
  return config;
}

// One row that cannot be opened or parsed fails the whole list, unlike list_connections, which
// leaves such rows out.
awaitable<StoreResult<std::vector<Provider>>> list_providers(Client client) {
  // Stands in until the locked block assigns the real result.
  StoreResult<std::vector<ProviderRow>> rows = fail(StoreError::database(""));
  {
    auto guard = co_await lock_client_store(client);
    rows = read_provider_rows(guard.db());
  }
  // Opening and parsing run after the lock is given back.
  if (!rows) co_return fail(rows.error());
  std::vector<Provider> out;
  out.reserve(rows->size());
  for (auto& row : *rows) {
    auto config = open_provider_config(row.config, client.config_key());
    // Done before the result is checked, so a failing row is wiped as well. It matters for rows
    // stored without an envelope, whose text is the config itself.
    cleanse(row.config);
    if (!config) co_return fail(config.error());
    auto models = parse_stored(row.models, json::Kind::Array, "a sequence");
    if (!models) co_return fail(models.error());
    out.push_back(Provider{row.id, std::move(row.name), std::move(*config), std::move(*models)});
  }
  co_return out;
}

awaitable<StoreResult<std::int64_t>> create_provider(Client client, std::string name, json::Value config,
                                                     json::Value models) {
  // Sealing and writing out the models both happen before the lock is requested, so a failed seal
  // touches no row.
  auto sealed = seal_provider_config(config, client.config_key());
  if (!sealed) co_return fail(sealed.error());
  const std::string models_text = json::to_compact(models);
  auto guard = co_await lock_client_store(client);
  co_return run_provider_create(guard.db(), name, *sealed, models_text);
}

awaitable<StoreResult<void>> update_provider(Client client, std::int64_t id, std::string name, json::Value config,
                                             json::Value models) {
  auto sealed = seal_provider_config(config, client.config_key());
  if (!sealed) co_return fail(sealed.error());
  const std::string models_text = json::to_compact(models);
  // Kept from reading the old config to writing the new one, so the row that was checked is the
  // row that gets replaced.
  auto guard = co_await lock_client_store(client);
  // A configuration sealed under another key is that key's to change.
  auto stored = run_select_config(guard.db(), id);
  if (!stored) co_return fail(stored.error());
  // Without a stored config there is nothing to protect, so the check is skipped; for an unknown
  // id the UPDATE then matches no row.
  if (*stored) {
    auto opened = open_provider_config(**stored, client.config_key());
    cleanse(**stored);
    // Only a Crypto failure blocks the update. A config that opens but does not hold a JSON object
    // fails with another kind, and may be replaced.
    if (!opened && opened.error().kind == StoreError::Kind::Crypto)
      co_return fail(StoreError::sealed_under_another_key("provider"));
  }
  co_return run_provider_update(guard.db(), id, name, *sealed, models_text);
}

awaitable<StoreResult<void>> delete_provider(Client client, std::int64_t id) {
  auto guard = co_await lock_client_store(client);
  co_return run_provider_delete(guard.db(), id);
}

awaitable<StoreResult<json::Value>> provider_config(Client client, std::int64_t id) {
  StoreResult<std::optional<std::string>> stored = fail(StoreError::database(""));
  {
    auto guard = co_await lock_client_store(client);
    stored = run_select_config(guard.db(), id);
  }
  if (!stored) co_return fail(stored.error());
  // An unknown id is an error here, whereas in update_provider it is let through.
  if (!*stored) co_return fail(no_rows_error());
  auto config = open_provider_config(**stored, client.config_key());
  // config was built by the call above, so the stored text can be wiped whether or not it opened.
  cleanse(**stored);
  co_return config;
}

// Appends one JSON object to out and keeps what is already there, so a caller can build a longer
// text around it. The member names are literals that need no escaping; the provider's name is free
// text and goes through append_string.
void write_provider(std::string& out, const Provider& provider) {
  out += "{\"id\":";
  json::append_signed(out, provider.id);
  out += ",\"name\":";
  json::append_string(out, provider.name);
  out += ",\"config\":";
  json::write_compact(out, provider.config);
  out += ",\"models\":";
  json::write_compact(out, provider.models);
  out += '}';
}

}  // namespace velmorine::client_store
