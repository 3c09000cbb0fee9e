// JSON forms of the key-value records. Tagged records are {"type","value"}
// pairs (or [tag, payload] when read); entry records are objects (or arrays
// of their fields). Writers are compact and put members in field order.
//
//   auto key = json::from_value<kvdb::Key>(argument);
//   std::string out = json::to_json(kv_input);
#pragma once

#include <kvdb/values.hpp>

#include <json/typed.hpp>

namespace velmorine::kvdb {
// A hash entry's JSON text, as its record would write it; see entry_json.cpp.
void write_entry_json(std::string& out, const RedisEntry& entry);
}  // namespace velmorine::kvdb

namespace velmorine::json {

// Both alternatives of Key are std::string, so position alone tells text from bytes, and these
// rows must keep the order of the variant in values.hpp. Swapped, they would still compile and
// label a hex text such as "0x00ff" as an ordinary key.
template <>
struct Schema<kvdb::Key> : TaggedEnum<kvdb::Key> {
  static constexpr std::string_view name = "Key";
  static constexpr std::string_view content = "value";
  static constexpr auto variants = std::tuple{
      newtype_variant<std::string>("string", "String"),
      newtype_variant<std::string>("bytes", "Bytes"),
  };
};

// The alternative matters beyond its spelling: the Cloudflare backend refuses a cursor at index 0
// (a number) and sends on the one at index 1 (a string). A page must hand a cursor back in the
// form it received.
template <>
struct Schema<kvdb::Cursor> : TaggedEnum<kvdb::Cursor> {
  static constexpr std::string_view name = "Cursor";
  static constexpr std::string_view content = "value";
  static constexpr auto variants = std::tuple{
      newtype_variant<std::uint64_t>("number", "Number"),
      newtype_variant<std::string>("string", "String"),
  };
};

// The score stays a JSON string, because turning it into a number could change the digits the
// server wrote.
template <>
struct Schema<kvdb::RedisZsetEntry> : Record<kvdb::RedisZsetEntry> {
  static constexpr std::string_view name = "RedisZsetEntry";
  static constexpr auto fields = std::tuple{field("key", &kvdb::RedisZsetEntry::key),
                                            field("score", &kvdb::RedisZsetEntry::score)};
};

// `fields` describes the record for reading, while `write` below takes the place of the general
// writer. A change to the names or their order must be made in write_entry_json too, or entries
// would be written in one form and read in another.
template <>
struct Schema<kvdb::RedisEntry> : Record<kvdb::RedisEntry> {
  static constexpr std::string_view name = "RedisEntry";
  static constexpr auto fields =
      std::tuple{field("key", &kvdb::RedisEntry::key), field("value", &kvdb::RedisEntry::value)};
  // A large hash is a million of these: written in one piece when nothing needs escaping.
  static void write(std::string& out, const kvdb::RedisEntry& entry) { kvdb::write_entry_json(out, entry); }
};

template <>
struct Schema<kvdb::RedisStream> : Record<kvdb::RedisStream> {
  static constexpr std::string_view name = "RedisStream";
  static constexpr auto fields =
      std::tuple{field("id", &kvdb::RedisStream::id), field("fields", &kvdb::RedisStream::fields)};
};

// The rows follow RedisType, whose value is the variant's index: String is 0, List 1, Set 2, up to
// Json at 6. List and Set share one C++ type, as do String and Json, so a row out of place would
// compile and label a set as a list.
template <>
struct Schema<kvdb::RedisValue> : TaggedEnum<kvdb::RedisValue> {
  static constexpr std::string_view name = "RedisValue";
  static constexpr std::string_view content = "value";
  static constexpr auto variants = std::tuple{
      newtype_variant<std::string>("string", "String"),
      newtype_variant<std::vector<std::string>>("list", "List"),
      newtype_variant<std::vector<std::string>>("set", "Set"),
      newtype_variant<std::vector<kvdb::RedisZsetEntry>>("zset", "Zset"),
      newtype_variant<std::vector<kvdb::RedisEntry>>("hash", "Hash"),
      newtype_variant<std::vector<kvdb::RedisStream>>("stream", "Stream"),
      newtype_variant<std::string>("json", "Json"),
  };
};

// A Redis value carries two tags: the one given here, and inside it the tag of RedisValue that
// names its type.
template <>
struct Schema<kvdb::GenericValue> : TaggedEnum<kvdb::GenericValue> {
  static constexpr std::string_view name = "GenericValue";
  static constexpr std::string_view content = "value";
  static constexpr auto variants = std::tuple{
      newtype_variant<std::string>("string", "String"),
      newtype_variant<std::vector<std::uint8_t>>("bytes", "Bytes"),
      newtype_variant<kvdb::RedisValue>("redis", "Redis"),
  };
};

// Inline content is wrapped once more than in GenericValue, so text arrives under two tags. The
// second row is a file's path and not its content; the Cloudflare backend tells the two apart by
// index 1.
template <>
struct Schema<kvdb::InputValue> : TaggedEnum<kvdb::InputValue> {
  static constexpr std::string_view name = "InputValue";
  static constexpr std::string_view content = "value";
  static constexpr auto variants = std::tuple{
      newtype_variant<kvdb::GenericValue>("generic", "Generic"),
      newtype_variant<std::string>("path", "Path"),
  };
};

// Metadata values are kept as parsed JSON, so nested objects pass from `get` to `set` without this
// code knowing their shape.
template <>
struct Schema<kvdb::CloudflareData> : Record<kvdb::CloudflareData> {
  static constexpr std::string_view name = "CloudflareData";
  static constexpr auto fields = std::tuple{field("expiration", &kvdb::CloudflareData::expiration),
                                            field("metadata", &kvdb::CloudflareData::metadata)};
};

template <>
struct Schema<kvdb::RedisData> : Record<kvdb::RedisData> {
  static constexpr std::string_view name = "RedisData";
  static constexpr auto fields = std::tuple{field("ttl", &kvdb::RedisData::ttl), field("type", &kvdb::RedisData::type),
                                            field("memory_usage", &kvdb::RedisData::memory_usage)};
};

// A value in `raw` may be null, which keeps a name without a value apart from a name that is
// absent.
template <>
struct Schema<kvdb::S3Data> : Record<kvdb::S3Data> {
  static constexpr std::string_view name = "S3Data";
  static constexpr auto fields = std::tuple{
      field("content_length", &kvdb::S3Data::content_length), field("content_type", &kvdb::S3Data::content_type),
      field("metadata", &kvdb::S3Data::metadata), field("raw", &kvdb::S3Data::raw)};
};

template <>
struct Schema<kvdb::KvInput> : Record<kvdb::KvInput> {
  static constexpr std::string_view name = "KvInput";
  static constexpr auto fields =
      std::tuple{field("value", &kvdb::KvInput::value), field("cloudflare", &kvdb::KvInput::cloudflare),
                 field("redis", &kvdb::KvInput::redis), field("s3", &kvdb::KvInput::s3)};
};

// Field names and their order match KvInput, so a field added to one belongs in the other. The
// difference is `value`: here it is an InputValue, with one more tag around it, and it is not
// optional.
template <>
struct Schema<kvdb::KvSetInput> : Record<kvdb::KvSetInput> {
  static constexpr std::string_view name = "KvInput";
  static constexpr auto fields =
      std::tuple{field("value", &kvdb::KvSetInput::value), field("cloudflare", &kvdb::KvSetInput::cloudflare),
                 field("redis", &kvdb::KvSetInput::redis), field("s3", &kvdb::KvSetInput::s3)};
};

// This schema also decodes the entries of Cloudflare's namespace listing (NameSpacesResponse in
// cloudflare_kv.cpp), so renaming "id" or "title" breaks that request as well as the pages.
template <>
struct Schema<kvdb::NameSpace> : Record<kvdb::NameSpace> {
  static constexpr std::string_view name = "NameSpace";
  static constexpr auto fields =
      std::tuple{field("id", &kvdb::NameSpace::id), field("title", &kvdb::NameSpace::title)};
};

template <>
struct Schema<kvdb::KeysResult> : Record<kvdb::KeysResult> {
  static constexpr std::string_view name = "KeysResult";
  static constexpr auto fields =
      std::tuple{field("keys", &kvdb::KeysResult::keys), field("cursor", &kvdb::KeysResult::cursor)};
};

}  // namespace velmorine::json

namespace velmorine::kvdb {

// Readers for command arguments (parsed values).
json::Result<Key> key_from_value(const json::Value& v);
json::Result<Cursor> cursor_from_value(const json::Value& v);
json::Result<KvSetInput> kv_input_from_value(const json::Value& v);

// About the length of `input`'s JSON text (its texts plus the punctuation
// around each element), so the text can be given its room once instead of
// growing by copies through a large value.
std::size_t json_size_hint(const KvInput& input);

}  // namespace velmorine::kvdb
