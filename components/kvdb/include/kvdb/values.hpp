// The records the key-value browser exchanges with its pages: keys, listing
// cursors, values (text, bytes, or a Redis value by type) and a key's value
// with its store's attributes. Each has one JSON form, written compact and
// read back from a parsed command argument; see values_json.hpp.
#pragma once

#include <json/value.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmorine::kvdb {

// The key of one entry. `bytes` holds "0x" and two lower-case hex digits per
// byte, for keys that are not valid UTF-8.
struct Key : std::variant<std::string, std::string> {
  using variant::variant;
  static Key string(std::string s) { return Key(std::in_place_index<0>, std::move(s)); }
  static Key bytes(std::string hex) { return Key(std::in_place_index<1>, std::move(hex)); }
  bool is_bytes() const { return index() == 1; }
  const std::string& text() const { return index() == 0 ? std::get<0>(*this) : std::get<1>(*this); }
};

// Where the next page of a key listing starts.
struct Cursor : std::variant<std::uint64_t, std::string> {
  using variant::variant;
};

struct RedisZsetEntry {
  std::string key;
  std::string score;  // as the server wrote it
  bool operator==(const RedisZsetEntry&) const = default;
};

struct RedisEntry {
  std::string key;
  std::string value;
  bool operator==(const RedisEntry&) const = default;
};

struct RedisStream {
  std::string id;
  std::vector<RedisEntry> fields;
  bool operator==(const RedisStream&) const = default;
};

enum class RedisType : std::uint8_t { String, List, Set, Zset, Hash, Stream, Json };

struct RedisValue
    : std::variant<std::string, std::vector<std::string>, std::vector<std::string>, std::vector<RedisZsetEntry>,
                   std::vector<RedisEntry>, std::vector<RedisStream>, std::string> {
  using variant::variant;
  RedisType type() const { return static_cast<RedisType>(index()); }
};

struct GenericValue : std::variant<std::string, std::vector<std::uint8_t>, RedisValue> {
  using variant::variant;
};

// The value `kv_set` stores: inline, or the content of a local file.
struct InputValue : std::variant<GenericValue, std::string> {
  using variant::variant;
};

struct CloudflareData {
  std::optional<std::uint64_t> expiration;
  std::optional<std::map<std::string, json::Value>> metadata;
};

struct RedisData {
  std::optional<std::int64_t> ttl;
  std::string type;
  std::uint64_t memory_usage = 0;
};

struct S3Data {
  std::optional<std::int64_t> content_length;
  std::optional<std::string> content_type;
  std::map<std::string, std::string> metadata;
  std::map<std::string, std::optional<std::string>> raw;
};

// A key's value with its store's attributes, as `get` returns it.
struct KvInput {
  std::optional<GenericValue> value;
  std::optional<CloudflareData> cloudflare;
  std::optional<RedisData> redis;
  std::optional<S3Data> s3;
};

// What `kv_set` receives: the same record around an InputValue.
struct KvSetInput {
  InputValue value;
  std::optional<CloudflareData> cloudflare;
  std::optional<RedisData> redis;
  std::optional<S3Data> s3;
};

struct NameSpace {
  std::string id;
  std::optional<std::string> title;
};

struct KeysResult {
  std::vector<Key> keys;
  std::optional<Cursor> cursor;
};

}  // namespace velmorine::kvdb
