// The AI assistant's commands: chats of a connection, agents and providers.
// Chat settings and messages, provider configurations and model lists are
// JSON documents the pages own; only their kind (object or array) is checked.
#include <client_store/agents.hpp>
#include <client_store/chats.hpp>
#include <client_store/providers.hpp>
#include <json/describe.hpp>
#include <json/write.hpp>
#include <secret_resolve/secret_reference.hpp>

#include <functional>

#include "command_groups.hpp"

namespace velmorine::app_client {

using client_store::Client;
using ipc::CallInfo;
using ipc::CommandOutcome;

namespace {

// A JSON document argument of one kind. A provider's configuration carries
// its key, so a refusal names only the kind of value met.
struct DocumentReader {
  using value_type = json::Value;
  static constexpr bool optional = false;
  // The top-level kind the argument must have; read compares it exactly and does not look inside
  // the document.
  json::Kind kind;
  // Words for the refusal text. This is a view that owns nothing, so it must point at text that
  // outlives the reader, as the literals in object_arg and array_arg do.
  std::string_view expected;
  // When true, a refusal is worded with kind_word instead of describe, so the offending value
  // itself is not echoed back.
  bool redact = false;
  // Returns a copy of the argument, since `v` is a const reference. The command then owns its
  // document and can move it into the store call.
  Result<json::Value, json::Error> read(const json::Value& v) const {
    // For example, a "config" argument of `[]` read through object_arg has kind Array rather than
    // Object, so it is refused as an invalid type with "a map" as the expected form.
    if (v.kind() != kind)
      return fail(json::invalid_type(redact ? client_store::kind_word(v) : json::describe(v), expected));
    return v;
  }
};

// Reader for a JSON object under `key`. Callers whose document may hold a secret pass `redact` as
// true; the chat configuration keeps the default.
ipc::Arg<DocumentReader> object_arg(std::string_view key, bool redact = false) {
  return {key, {json::Kind::Object, "a map", redact}};
}
// Reader for a JSON array under `key`. The initializer leaves `redact` out, so it stays false and
// a refusal may describe the value met.
ipc::Arg<DocumentReader> array_arg(std::string_view key) { return {key, {json::Kind::Array, "a sequence"}}; }

// Replies with the bare number, so id 42 becomes the JSON text `42`. Chats, agents and providers
// have integer ids; connections, queries and widgets answer with JSON strings through json_string
// instead.
CommandOutcome id_reply(std::int64_t id) {
  std::string out;
  json::append_signed(out, id);
  return ipc::reply_json(std::move(out));
}

// ---- Chats.

awaitable<CommandOutcome> chat_list(Client client, CallInfo, std::string cid) {
  // The handle is a by-value parameter, so it lives in the coroutine frame and stays valid while
  // the call is suspended. The same holds for the other commands here.
  auto list = co_await client_store::list_chats(client, std::move(cid));
  if (!list) co_return store_failure(list.error());
  co_return ipc::reply_json(client_store::json_list(*list, client_store::serialize_chat_summary));
}

awaitable<CommandOutcome> create_chat(Client client, CallInfo, std::string cid) {
  auto id = co_await client_store::create_chat(client, std::move(cid));
  if (!id) co_return store_failure(id.error());
  co_return id_reply(*id);
}

awaitable<CommandOutcome> delete_chat(Client client, CallInfo, std::int64_t id) {
  co_return null_or_failure(co_await client_store::delete_chat(client, id));
}

// Unlike delete_chat, success does not answer null: the store call hands back one chat summary,
// and the page receives it as a single object, not wrapped in an array.
awaitable<CommandOutcome> delete_all_chats(Client client, CallInfo, std::string cid) {
  auto fresh = co_await client_store::delete_all_chats(client, std::move(cid));
  if (!fresh) co_return store_failure(fresh.error());
  std::string out;
  client_store::serialize_chat_summary(out, *fresh);
  co_return ipc::reply_json(std::move(out));
}

awaitable<CommandOutcome> get_chat_detail(Client client, CallInfo, std::int64_t id) {
  auto detail = co_await client_store::get_chat_detail(client, id);
  // A failed lookup ends here with the store's text; past this line `detail` holds a JSON document
  // that only needs writing out.
  if (!detail) co_return store_failure(detail.error());
  co_return ipc::reply_json(json::to_compact(*detail));
}

awaitable<CommandOutcome> update_chat_name(Client client, CallInfo, std::int64_t id, std::string name) {
  co_return null_or_failure(co_await client_store::update_chat_name(client, id, std::move(name)));
}

// The config has already passed object_arg when this runs, so a value of another kind never
// reaches the store. Success answers null, and the page has to keep or reload its own copy.
awaitable<CommandOutcome> update_chat_config(Client client, CallInfo, std::int64_t id, json::Value config) {
  co_return null_or_failure(co_await client_store::update_chat_config(client, id, std::move(config)));
}

awaitable<CommandOutcome> update_chat_messages(Client client, CallInfo, std::int64_t id, json::Value messages) {
  co_return null_or_failure(co_await client_store::update_chat_messages(client, id, std::move(messages)));
}

// ---- Agents.

awaitable<CommandOutcome> agent_list(Client client, CallInfo) {
  auto list = co_await client_store::list_agents(client);
  if (!list) co_return store_failure(list.error());
  co_return ipc::reply_json(client_store::json_list(*list, client_store::write_agent_item));
}

// Both arguments are plain strings, so swapping them here or in the registration would still
// compile and would store the instructions as the name.
awaitable<CommandOutcome> create_agent(Client client, CallInfo, std::string name, std::string instructions) {
  auto id = co_await client_store::create_agent(client, std::move(name), std::move(instructions));
  if (!id) co_return store_failure(id.error());
  co_return id_reply(*id);
}

awaitable<CommandOutcome> update_agent(Client client, CallInfo, std::int64_t id, std::string name,
                                       std::string instructions) {
  co_return null_or_failure(co_await client_store::update_agent(client, id, std::move(name), std::move(instructions)));
}

awaitable<CommandOutcome> delete_agent(Client client, CallInfo, std::int64_t id) {
  co_return null_or_failure(co_await client_store::delete_agent(client, id));
}

// ---- Providers.

awaitable<CommandOutcome> provider_list(Client client, CallInfo) {
  auto list = co_await client_store::list_providers(client);
  if (!list) co_return store_failure(list.error());
  co_return ipc::reply_json(client_store::json_list(*list, client_store::write_provider));
}

// `config` and `models` share the type json::Value; only the order of the readers in
// add_assistant_commands keeps the object in the first and the array in the second.
awaitable<CommandOutcome> create_provider(Client client, CallInfo, std::string name, json::Value config,
                                          json::Value models) {
  auto id = co_await client_store::create_provider(client, std::move(name), std::move(config), std::move(models));
  if (!id) co_return store_failure(id.error());
  co_return id_reply(*id);
}

awaitable<CommandOutcome> update_provider(Client client, CallInfo, std::int64_t id, std::string name,
                                          json::Value config, json::Value models) {
  // The provider is addressed by id and the name, configuration and models are passed together, so
  // a page changing one of them must send the other two as well.
  co_return null_or_failure(
      co_await client_store::update_provider(client, id, std::move(name), std::move(config), std::move(models)));
}

awaitable<CommandOutcome> delete_provider(Client client, CallInfo, std::int64_t id) {
  co_return null_or_failure(co_await client_store::delete_provider(client, id));
}

// The key comes from the provider's stored configuration, never from the
// page, so a page cannot have a command of its choosing run or a file of its
// choosing read. The store lock is given back before the reference is
// resolved: an "exec:" reference may take up to its 30 s limit.
awaitable<CommandOutcome> provider_resolve_secret(Client client, app::App* app, CallInfo, std::int64_t id) {
  auto config = co_await client_store::provider_config(client, id);
  // A store failure stops the command before any resolving starts, so no reference is acted on
  // unless the stored configuration was read.
  if (!config) co_return store_failure(config.error());
  std::string value;
  // A configuration with no "apiKey", or with one that is not a string, is not an error here:
  // `value` stays empty and is still handed to the resolver. The kind must be tested before
  // as_string, because the configuration's contents are not checked when it is saved.
  if (const json::Value* key = config->find("apiKey"); key && key->is_string()) value = key->as_string();
  auto resolved =
      co_await secret_resolve::resolve_secret_reference(std::move(value), secret_resolve::ResolveContext::for_runtime(app->runtime));
  // A resolver failure uses the same text form as a store failure, so the page handles both alike.
  // The resolved key itself goes back as a JSON string.
  if (!resolved) co_return ipc::fail_text(resolved.error().message());
  co_return json_string(*resolved);
}

const char* const kNames[] = {
    "chat_list",     "create_chat",     "delete_chat",     "delete_all_chats", "get_chat_detail",
    "update_chat_name", "update_chat_config", "update_chat_messages", "agent_list", "create_agent",
    "update_agent",  "delete_agent",    "provider_list",   "create_provider",  "update_provider",
    "delete_provider", "provider_resolve_secret",
};

}  // namespace

const std::span<const char* const> kAssistantCommandNames(kNames);

// Registers the group for the case where a store exists. Each bind_front keeps its own copy of the
// handle and leaves CallInfo and the page's arguments open. The readers that follow supply those
// arguments by position, so their order must match the function's parameters after CallInfo.
void add_assistant_commands(std::vector<ipc::CommandEntry>& table, app::App& app, Client c) {
  using ipc::async_command;
  using ipc::i64;
  using ipc::text;
  // bind_front stores copies of what it is given, so the application is bound as a pointer. The
  // App object must therefore outlive the table's entries.
  app::App* a = &app;

  table.push_back(async_command("chat_list", std::bind_front(&chat_list, c), text("cid")));
  table.push_back(async_command("create_chat", std::bind_front(&create_chat, c), text("cid")));
  table.push_back(async_command("delete_chat", std::bind_front(&delete_chat, c), i64("id")));
  table.push_back(async_command("delete_all_chats", std::bind_front(&delete_all_chats, c), text("cid")));
  table.push_back(async_command("get_chat_detail", std::bind_front(&get_chat_detail, c), i64("id")));
  table.push_back(async_command("update_chat_name", std::bind_front(&update_chat_name, c), i64("id"), text("name")));
  // No `redact` here, so a config of the wrong kind may be described in the refusal; the provider
  // commands below pass true.
  table.push_back(
      async_command("update_chat_config", std::bind_front(&update_chat_config, c), i64("id"), object_arg("config")));
  table.push_back(async_command("update_chat_messages", std::bind_front(&update_chat_messages, c), i64("id"),
                                array_arg("messages")));

  table.push_back(async_command("agent_list", std::bind_front(&agent_list, c)));
  table.push_back(
      async_command("create_agent", std::bind_front(&create_agent, c), text("name"), text("instructions")));
  table.push_back(async_command("update_agent", std::bind_front(&update_agent, c), i64("id"), text("name"),
                                text("instructions")));
  table.push_back(async_command("delete_agent", std::bind_front(&delete_agent, c), i64("id")));

  table.push_back(async_command("provider_list", std::bind_front(&provider_list, c)));
  // `true` turns on redaction, because the configuration can carry the provider's key.
  // update_provider needs the same flag for the same reason.
  table.push_back(async_command("create_provider", std::bind_front(&create_provider, c), text("name"),
                                object_arg("config", true), array_arg("models")));
  table.push_back(async_command("update_provider", std::bind_front(&update_provider, c), i64("id"), text("name"),
                                object_arg("config", true), array_arg("models")));
  table.push_back(async_command("delete_provider", std::bind_front(&delete_provider, c), i64("id")));
  // The bound values fill parameters from the left, so `c, a` must stay in the order Client, App
  // pointer, ahead of CallInfo. The page supplies nothing but the id.
  table.push_back(
      async_command("provider_resolve_secret", std::bind_front(&provider_resolve_secret, c, a), i64("id")));
}

}  // namespace velmorine::app_client
