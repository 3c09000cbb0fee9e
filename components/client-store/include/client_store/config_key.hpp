// The key that stored connection configurations are sealed with, as a
// setting: the environment variable VELMORINE_STORE_KEY when it is set,
// otherwise the key file in the data folder. A missing key file is created
// (readable by its owner only) holding the built-in key, so a store sealed
// before the key became a setting stays readable.
#pragma once

#include <client_store/client.hpp>
#include <client_store/error.hpp>

#include <filesystem>

namespace velmorine::client_store {

inline constexpr const char* store_key_variable = "VELMORINE_STORE_KEY";

// A key is exactly 32 bytes; one line break after it (as an editor leaves
// one) is not part of it. Any other length is an error that names where
// the key came from, and the store is not opened with a key nobody chose.
Result<ConfigKey, StoreError> load_config_key(const std::filesystem::path& key_file);

}  // namespace velmorine::client_store
