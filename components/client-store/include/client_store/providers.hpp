// AI providers: the `provider` table. A provider's configuration holds its
// API key (or a secret reference), so it is sealed at rest with the store's
// configuration key, as connection configurations are. The column keeps a
// JSON envelope, so the table's JSON check still holds:
//
//   {"sealed":"<base64 of AES-256-GCM ciphertext | tag | nonce>"}
//
// The plaintext is the compact JSON of the configuration object. A column
// that holds a plain object (written before sealing existed) is read as it
// is and sealed at its next update. Error texts never carry the
// configuration's content.
#pragma once

#include <client_store/client.hpp>
#include <client_store/rows.hpp>
#include <json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::client_store {

struct Provider {
  std::int64_t id = 0;
  std::string name;
  json::Value config;  // an object
  json::Value models;  // an array
};

// Ascending id; one unreadable row fails the whole list.
awaitable<StoreResult<std::vector<Provider>>> list_providers(Client client);
awaitable<StoreResult<std::int64_t>> create_provider(Client client, std::string name, json::Value config,
                                                     json::Value models);
awaitable<StoreResult<void>> update_provider(Client client, std::int64_t id, std::string name, json::Value config,
                                             json::Value models);
awaitable<StoreResult<void>> delete_provider(Client client, std::int64_t id);
// The stored configuration of one provider ("Query returned no rows" when
// there is none).
awaitable<StoreResult<json::Value>> provider_config(Client client, std::int64_t id);

// {"id":…,"name":…,"config":{…},"models":[…]}
void write_provider(std::string& out, const Provider& provider);

// The envelope of a configuration object, and back.
StoreResult<std::string> seal_provider_config(const json::Value& config, const ConfigKey& key);
StoreResult<json::Value> open_provider_config(std::string_view stored, const ConfigKey& key);

// What reading errors say of a value they refuse: its kind only ("string",
// "map", ...), never its content.
std::string kind_word(const json::Value& value);

}  // namespace velmorine::client_store
