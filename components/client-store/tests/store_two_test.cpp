// Widget rows, sealed provider configurations and the upgrade of an older
// data.db, against real files.
#include <client_store/chats.hpp>
#include <client_store/crypto.hpp>
#include <client_store/operations.hpp>
#include <client_store/providers.hpp>
#include <client_store/widgets.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/base64.hpp>

#include <gtest/gtest.h>

#include "support/store_fixture.hpp"

using namespace velmorine;
using namespace velmorine::client_store;
using store_test::StoreFixture;

namespace {

// The order matters: the base sets path before client opens it, and client is gone before the
// directory and the runtime are torn down.
struct StoreTwo : ::testing::Test, StoreFixture {
  Client client = *open_client_store(path);
};

const char* const kDefault = R"({"name":"","source":"","interval":0,"options":{"type":"table","config":{}}})";
// Differs from the default in name and interval, so a config that was really read cannot be
// confused with the fallback.
const char* const kValid = R"({"name":"n","source":"","interval":1,"options":{"type":"table","config":{}}})";

}  // namespace

TEST_F(StoreTwo, StoredWidgetConfigThatDoesNotReadListsAsTheDefault) {
  // The first part is pasted into the INSERT as an SQL expression and so brings its own quotes;
  // the second is the config expected in the listing. Spaces, tabs and line ends around a valid
  // object are accepted, while a trailing x or a repeated key leads to the default.
  const std::pair<std::string, const char*> cases[] = {
      {"''", kDefault},
      {"'{}'", kDefault},
      {"'not json'", kDefault},
      {std::string("'") + kValid + "x'", kDefault},
      {R"('{"name":"a","name":"b","source":"","interval":1,"options":{"type":"table","config":{}}}')", kDefault},
      {std::string("' \t") + kValid + "\r\n '", kValid},
      {"7", kDefault},
      {"NULL", kDefault},
      {"CAST(x'ff22' AS TEXT)", kDefault},
  };
  for (auto [config, written] : cases) {
    exec("DELETE FROM dashboard");
    const std::string planted = exec("INSERT INTO dashboard VALUES ('w','c',1,2,3,4," + config + ")");
    // An INSERT returns no rows, so exec gives back text only when the statement failed.
    if (!planted.empty()) {
      // NOT NULL refuses the NULL row; nothing to list then.
      EXPECT_NE(planted.find("NOT NULL"), std::string::npos) << planted;
      continue;
    }
    // A config that cannot be read costs the widget its settings but not its place: the row is
    // still listed, with size and position intact.
    auto list = run(list_widgets(client, "c"));
    ASSERT_TRUE(list) << config << ": " << list.error().message();
    ASSERT_EQ(list->size(), 1u);
    std::string out;
    write_widget_item(out, (*list)[0]);
    // The item is compared as written text, which also shows that the spaces around the stored
    // config do not survive.
    EXPECT_EQ(out, std::string(R"({"wid":"w","width":1,"height":2,"x":3,"y":4,"config":)") + written + "}") << config;
  }
}

TEST_F(StoreTwo, WidgetRowWithOddSizeFailsOnlyItsConnectionsList) {
  // 4294967296 is 2^32, one more than a u32 can hold. Values out of range and values of the wrong
  // type get different wording.
  const std::pair<const char*, const char*> cases[] = {
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"1.5", "invalid type: floating point `1.5`, expected u32"},
      {"'abc'", "invalid type: string \"abc\", expected u32"},
      {"x'00'", "invalid type: sequence, expected u32"},
  };
  // Planted once, outside the loop, under another connection and with the largest width that fits.
  // The DELETE in the loop is limited to connection c, so this row stays for every case.
  exec(std::string("INSERT INTO dashboard VALUES ('ok','other',4294967295,0,0,0,'") + kValid + "')");
  for (auto [width, text] : cases) {
    exec("DELETE FROM dashboard WHERE cid = 'c'");
    exec(std::string("INSERT INTO dashboard VALUES ('w','c',") + width + ",1,0,0,'{}')");
    auto list = run(list_widgets(client, "c"));
    ASSERT_FALSE(list) << width;
    EXPECT_EQ(list.error().message(),
              std::string("Local data Deserialize: Deserialization failed for column: width error: ") + text);
    // The faulty row fails only the list of its own connection; this one must still load, its
    // width unchanged at the upper edge.
    auto other = run(list_widgets(client, "other"));
    ASSERT_TRUE(other);
    EXPECT_EQ((*other)[0].width, 4294967295u);
  }
}

TEST_F(StoreTwo, WidgetsListedNearestTheOriginFirst) {
  // Inserted out of order, farthest first. Points a (3, 4) and b (5, 0) are both at distance 5, so
  // their order is left open and only the first and last entries are checked.
  for (auto [wid, x, y] : {std::tuple{"far", 4294967295u, 4294967295u}, {"b", 5u, 0u}, {"o", 0u, 0u}, {"a", 3u, 4u}})
    ASSERT_TRUE(run(create_widget(client, "c", 1, 1, x, y, WidgetConfig{wid, "", 0, TableConfig{}})));
  auto list = run(list_widgets(client, "c"));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0].config.name, "o");
  EXPECT_EQ((*list)[3].config.name, "far");
  // The square of this coordinate is about 1.8e19, beyond a signed 64-bit integer, yet the widget
  // must still sort last and keep its exact position.
  EXPECT_EQ((*list)[3].x, 4294967295u);
  // Only the far widget has x above 5. Its value is too big for a signed 32-bit integer and must
  // be stored as a plain integer, neither negative nor a real.
  EXPECT_EQ(exec("SELECT typeof(x), x FROM dashboard WHERE x > 5"), "integer|4294967295\n");
}

TEST(ProviderSealing, EnvelopeOpensWithItsKeyOnly) {
  const ConfigKey key = default_config_key();
  ConfigKey other = key;
  other[0] ^= 1;
  auto config = json::parse(R"({"type":"OpenAI","apiKey":"sk-secret","baseURL":""})");
  ASSERT_TRUE(config);
  auto sealed = seal_provider_config(*config, key);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->rfind(R"({"sealed":")", 0), 0u);
  // The envelope is readable JSON, so the check is that the key's text does not show through in
  // it.
  EXPECT_EQ(sealed->find("sk-secret"), std::string::npos);
  EXPECT_NE(*sealed, *seal_provider_config(*config, key));  // a fresh nonce every time
  auto opened = open_provider_config(*sealed, key);
  ASSERT_TRUE(opened);
  // Compact output lists the keys alphabetically, not in the order they were parsed, so type moves
  // to the end.
  EXPECT_EQ(json::to_compact(*opened), R"({"apiKey":"sk-secret","baseURL":"","type":"OpenAI"})");
  EXPECT_EQ(open_provider_config(*sealed, other).error().message(), "Local data Crypto: Decrypt failed");
}

TEST(ProviderSealing, StoredTextsThatDoNotOpen) {
  const ConfigKey key = default_config_key();
  // Seals arbitrary text with the right key and wraps it like a stored envelope. Decryption then
  // succeeds, and a fault can come only from the text inside.
  auto sealed_text = [&](std::string_view plain) {
    auto bytes = seal(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), key);
    return R"({"sealed":")" + runtime::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                                      bytes->size())) +
           R"("})";
  };
  // The two bad envelopes fail at different steps: "!!" is not base64, while "AAAA" decodes to
  // three bytes, fewer than a sealed value needs. The cut-off object is 21 characters long, which
  // is the column reported.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"apiKey":"sk-legacy"})", "ok"},  // written before sealing: read as it is
      {R"({"sealed":1})", "ok"},            // not an envelope: a plain object
      {"", "Local data Deserialize JSON: EOF while parsing a value at line 1 column 0"},
      {R"("sk-secret")", "Local data Deserialize JSON: invalid type: string, expected a map"},
      {R"({"sealed":"!!"})", "Local data Crypto: Invalid encrypted data"},
      {R"({"sealed":"AAAA"})", "Local data Crypto: Invalid encrypted data"},
      {sealed_text(R"(["sk-secret"])"), "Local data Deserialize JSON: invalid type: sequence, expected a map"},
      {sealed_text(R"({"apiKey":"sk-secret")"), "Local data Deserialize JSON: EOF while parsing an object at line 1 column 21"},
  };
  for (const auto& [stored, want] : cases) {
    auto r = open_provider_config(stored, key);
    const std::string got = r ? "ok" : r.error().message();
    EXPECT_EQ(got, want) << stored;
    // Error texts may name the type of a wrong value but must not quote it, since the value could
    // be an API key.
    EXPECT_EQ(got.find("sk-"), std::string::npos);
  }
}

TEST_F(StoreTwo, ProviderRowsHoldOnlyTheEnvelope) {
  // The value looks like a command but is plain data here: it has to come back exactly as given.
  auto config = json::parse(R"({"apiKey":"exec:printf sk-x","type":"OpenAI"})");
  auto id = run(create_provider(client, "p", *config, json::Array{}));
  ASSERT_TRUE(id);
  const std::string stored = exec("SELECT config, models, json_valid(config) FROM provider");
  EXPECT_EQ(stored.find("apiKey"), std::string::npos) << stored;
  // The columns are joined by |, so this matches an empty models array followed by json_valid = 1:
  // the sealed config is itself valid JSON.
  EXPECT_NE(stored.find("|[]|1"), std::string::npos) << stored;
  auto back = run(provider_config(client, *id));
  ASSERT_TRUE(back);
  EXPECT_EQ(json::to_compact(*back), json::to_compact(*config));
}

TEST_F(StoreTwo, AProviderSealedUnderAnotherKeyIsNeverOverwritten) {
  auto config = json::parse(R"({"apiKey":"sk-1","type":"OpenAI"})");
  auto id = run(create_provider(client, "p", *config, json::Array{}));
  ASSERT_TRUE(id);
  // Name and models are captured along with the config, because the refused update tries to change
  // the name as well.
  const std::string stored = exec("SELECT name, config, models FROM provider");
  StoreSettings other;
  other.config_key[0] ^= 0x01;
  auto keyed = *open_client_store(path, other);
  // Going through would replace a config this client cannot read and so lose it for the key that
  // can. The refusal has to come before any column is written.
  auto refused = run(update_provider(keyed, *id, "q", *json::parse(R"({"apiKey":"sk-2"})"), json::Array{}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Local data Crypto: Decrypt failed: this provider was saved under another store key and is left unchanged");
  EXPECT_EQ(exec("SELECT name, config, models FROM provider"), stored);
  // The client that holds the right key may still make the change, so the refusal depends on the
  // key and not on the row.
  ASSERT_TRUE(run(update_provider(client, *id, "q", *config, json::Array{})));
}

// A file from before chats, agents and providers: opening adds their tables
// and leaves every row where it was.
TEST(StoreUpgrade, OldFileGainsTheNewTablesWithoutLosingRows) {
  StoreFixture f;
  // Builds the five older tables and gives three of them a row. The value in storage must be valid
  // JSON to pass the table's own CHECK.
  f.exec(
      "CREATE TABLE connection (cid TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, config BLOB NOT NULL, sort INTEGER "
      "NOT NULL); CREATE TABLE query (qid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT NULL, name TEXT NOT NULL, content "
      "TEXT NOT NULL, created_at INTEGER NOT NULL); CREATE TABLE history (hid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT "
      "NULL, qid TEXT NOT NULL, content TEXT NOT NULL, error TEXT, created_at INTEGER NOT NULL); CREATE TABLE dashboard "
      "(wid TEXT NOT NULL PRIMARY KEY, cid TEXT NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, x INTEGER "
      "NOT NULL, y INTEGER NOT NULL, config TEXT NOT NULL); CREATE TABLE storage (cid TEXT NOT NULL, key TEXT NOT NULL, "
      "value TEXT NOT NULL CHECK (JSON_VALID(value)), PRIMARY KEY(cid, key)); INSERT INTO query VALUES "
      "('q','c','kept','SELECT 1',5); INSERT INTO dashboard VALUES ('w','c',1,2,3,4,'" +
      std::string(kValid) + "'); INSERT INTO storage VALUES ('c','k','true');");
  auto client = open_client_store(f.path);
  ASSERT_TRUE(client);
  // The result must equal the set in a fresh file: agent, chat, provider and the chat_idx index
  // are new, and sqlite_sequence comes from SQLite itself.
  EXPECT_EQ(f.exec("SELECT name FROM sqlite_master WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_auto%' "
                   "ORDER BY name"),
            "agent\nchat\nchat_idx\nconnection\ndashboard\nhistory\nprovider\nquery\nsqlite_sequence\nstorage\n");
  auto widgets = f.run(list_widgets(*client, "c"));
  ASSERT_TRUE(widgets);
  ASSERT_EQ(widgets->size(), 1u);
  // Writing the config back must give the planted text exactly; a fallback to the default would
  // show up as an empty name.
  EXPECT_EQ(write_widget_config((*widgets)[0].config), kValid);
  EXPECT_EQ(*f.run(get_storage_value(*client, "c", "k")), std::optional<std::string>("true"));
  EXPECT_EQ(f.run(list_queries(*client, "c"))->size(), 1u);
  auto chat = f.run(create_chat(*client, "c"));
  ASSERT_TRUE(chat);
  // The first chat in the newly added table gets id 1, so the table is usable and not merely
  // present.
  EXPECT_EQ(*chat, 1);
}
