/*
 * Lists, reads, writes and deletes Redis keys by sending batches of commands on one client per
 * database. client_for opens such a client on first use and keeps it in a map under the mutex; the
 * key operations take theirs from it, while the list of databases comes over the main client. A
 * batch for a database starts with SELECT, so the answers wanted begin at index 1. Reading asks
 * for the key's type first and picks the command and the value's alternative by it. Writing builds
 * its commands before it connects, fills a temporary key and then renames it.
 */
#include "redis_backend.hpp"
#include "redis_convert.hpp"
#include "value_file.hpp"

#include <kvdb/encodings.hpp>
#include <runtime/ascii_case.hpp>

#include <charconv>
#include <iterator>
#include <random>
#include <sstream>

namespace velmorine::kvdb {

using resp::Command;
using resp::Reply;
using resp::ReplyKind;
using namespace redis_convert;

namespace {


// Reading a whole value (HGETALL of millions of fields) or a console command
// the server works on before it sends its first byte: the short idle limit of
// ordinary requests would fail them while the server is busy, not stuck.
constexpr std::chrono::milliseconds long_reply_idle{30000};

Command select(const std::string& ns) { return std::move(Command("SELECT").arg(ns)); }

std::string lower_name(std::string s) {
  runtime::ascii_lower_in_place(s);
  return s;
}

// Checks a score before it is sent. from_chars takes no leading plus, so one is removed first, and
// the whole text has to be used up: "+1.5" passes, "1.5x" stops at the x and is refused, and so is
// "1e999", which is out of range for a double.
bool is_valid_score(const std::string& s) {
  if (s == "inf" || s == "+inf" || s == "-inf") return true;
  std::string_view v = s;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  double d = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  return !v.empty() && ec == std::errc() && p == v.data() + v.size();
}

// Two random numbers in hex, written one after the other without padding, so the length varies:
// 0x1f and 0xa0 give "1fa0".
std::string random_suffix() {
  std::random_device rd;
  std::ostringstream o;
  o << std::hex << rd() << rd();
  return o.str();
}

}  // namespace

// A fixed text, so nothing from the connection options, such as the password, gets into it.
std::string RedisBackend::debug_text() const {
  return "Redis { conn: ConnectionManager }";
}

// Looks the command up by its name alone, then together with its second word: "CONFIG SET x 1" is
// tried as "config" and then as "config|set". Both words are lower-cased because the set holds
// lower-case names.
bool RedisBackend::writes(const std::vector<std::string>& words) const {
  if (words.empty()) return false;
  std::string name = lower_name(words[0]);
  if (write_commands_.count(name)) return true;
  return words.size() > 1 && write_commands_.count(name + "|" + lower_name(words[1])) > 0;
}

// Returns the cached client of a database or opens one. The lock is given up before the connection
// is opened, so a slow server does not hold up callers that need another database.
awaitable<Result<std::shared_ptr<resp::Client>, KvError>> RedisBackend::client_for(std::string ns) {
  {
    std::lock_guard lock(mutex_);
    auto it = databases_.find(ns);
    if (it != databases_.end()) co_return it->second;
  }
  resp::ClientOptions o = options_;
  // Stored in the client's own options, so that a reconnect selects the same database again.
  o.select = ns;
  auto opened = co_await resp::Client::open(std::move(o));
  if (!opened) co_return fail(redis_error(std::move(opened.error())));
  if (auto named = co_await name_client(**opened); !named) co_return fail(std::move(named.error()));
  std::lock_guard lock(mutex_);
  // Two callers may have opened a client for the same database at the same time. emplace keeps the
  // one stored first, and both callers return that one.
  auto [it, fresh] = databases_.emplace(ns, std::move(*opened));
  co_return it->second;
}

awaitable<Result<std::vector<NameSpace>, KvError>> RedisBackend::namespaces() {
  std::vector<Command> cmds;
  cmds.push_back(std::move(Command("CONFIG").arg("GET").arg("databases")));
  // CONFIG depends on no database, so the main client serves.
  auto replies = co_await main_->request(std::move(cmds));
  if (!replies) co_return fail(redis_error(std::move(replies.error())));
  auto pairs = to_reply_pairs(std::move(replies->front()));
  if (!pairs) co_return fail(redis_error(std::move(pairs.error())));
  // Used when the server answers CONFIG GET with no pairs at all; 16 is the number Redis has by
  // default.
  std::uint64_t count = 16;
  if (!pairs->empty()) {
    auto n = to_unsigned(pairs->front().second);
    if (!n) co_return fail(redis_error(std::move(n.error())));
    // A reported zero still lists database 0.
    count = *n == 0 ? 1 : *n;
  }
  // The list is built in memory; a server claiming more databases than any
  // can have is answered with what a page can show.
  if (count > 1u << 16) co_return fail(KvError::message("The server reports " + std::to_string(count) + " databases"));
  std::vector<NameSpace> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) out.push_back(NameSpace{std::to_string(i), std::nullopt});
  co_return out;
}

// Fetches one page of keys with a single SCAN. The page can hold fewer keys than the limit, or
// none, while a cursor is still returned; the caller goes on until no cursor comes back.
awaitable<Result<KeysResult, KvError>> RedisBackend::keys(std::string ns, std::optional<Cursor> cursor,
                                                          std::uint64_t limit, std::optional<std::string> search) {
  std::uint64_t start = 0;
  if (cursor) {
    // Redis cursors are the numeric alternative, index 0; one of another kind is refused before
    // anything is sent.
    if (cursor->index() != 0) co_return fail(KvError::invalid_cursor("Number"));
    start = std::get<0>(*cursor);
  }
  // COUNT says how many keys the server looks at, not how many match. With a search, a limit of
  // 100 is raised to 1000 so that a rare match takes fewer round trips; a limit of 5000 stays.
  std::uint64_t count = search ? std::max<std::uint64_t>(limit, 1000) : limit;
  auto client = co_await client_for(ns);
  if (!client) co_return fail(std::move(client.error()));
  Command scan("SCAN");
  scan.arg(std::to_string(start)).arg("COUNT").arg(std::to_string(count));
  if (search) scan.arg("MATCH").arg(*search);
  std::vector<Command> cmds;
  cmds.push_back(select(ns));
  cmds.push_back(std::move(scan));
  auto replies = co_await (*client)->request(std::move(cmds));
  if (!replies) co_return fail(redis_error(std::move(replies.error())));
  // Index 0 is the answer to SELECT, index 1 the page.
  auto page = to_scan_page(std::move((*replies)[1]));
  if (!page) co_return fail(redis_error(std::move(page.error())));
  KeysResult out;
  out.keys.reserve(page->second.size());
  for (auto& k : page->second) out.keys.push_back(key_from_bytes(std::move(k)));
  // A cursor of 0 from the server means the scan is complete, so none is passed on.
  if (page->first != 0) out.cursor = Cursor(std::in_place_index<0>, page->first);
  co_return out;
}

// Reads a key in two round trips: the first asks for type, time to live and memory use, the second
// fetches the value with the command that fits the type.
awaitable<Result<KvInput, KvError>> RedisBackend::get(std::string ns, Key key) {
  auto bytes = key_to_bytes(key);
  if (!bytes) co_return fail(std::move(bytes.error()));
  auto client = co_await client_for(ns);
  if (!client) co_return fail(std::move(client.error()));
  std::vector<Command> probe;
  probe.push_back(select(ns));
  probe.push_back(std::move(Command("TYPE").arg(*bytes)));
  probe.push_back(std::move(Command("TTL").arg(*bytes)));
  probe.push_back(std::move(Command("MEMORY").arg("USAGE").arg(*bytes)));
  auto probed = co_await (*client)->request(std::move(probe));
  if (!probed) co_return fail(redis_error(std::move(probed.error())));
  auto type = to_text(std::move((*probed)[1]));
  if (!type) co_return fail(redis_error(std::move(type.error())));
  auto ttl = to_int((*probed)[2]);
  if (!ttl) co_return fail(redis_error(std::move(ttl.error())));
  // MEMORY USAGE answers nil for a key that does not exist, hence the optional.
  auto memory = to_optional_int((*probed)[3]);
  if (!memory) co_return fail(redis_error(std::move(memory.error())));
  // TTL gives -2 for a missing key. Both answers are tested because the key can expire between the
  // two commands.
  if (*type == "none" || *ttl == -2) co_return fail(KvError::key_not_found());

  // The GET here is a placeholder: each branch below either replaces it or returns. The ranges "0
  // -1" and "- +" ask for the whole list, sorted set or stream.
  Command read("GET");
  if (*type == "string") read = std::move(Command("GET").arg(*bytes));
  else if (*type == "list") read = std::move(Command("LRANGE").arg(*bytes).arg("0").arg("-1"));
  else if (*type == "set") read = std::move(Command("SMEMBERS").arg(*bytes));
  else if (*type == "zset") read = std::move(Command("ZRANGE").arg(*bytes).arg("0").arg("-1").arg("WITHSCORES"));
  else if (*type == "hash") read = std::move(Command("HGETALL").arg(*bytes));
  else if (*type == "stream") read = std::move(Command("XRANGE").arg(*bytes).arg("-").arg("+"));
  else if (*type == "ReJSON-RL")
    read = std::move(Command("JSON.GET").arg(*bytes).arg("INDENT").arg("\t").arg("NEWLINE").arg("\n").arg("SPACE").arg(" ").arg("$"));
  else if (*type == "vectorset") co_return fail(KvError::message("Unimplemented vectorset type"));
  else co_return fail(KvError::message("Unknown type: " + *type));

  std::vector<Command> cmds;
  cmds.push_back(select(ns));
  cmds.push_back(std::move(read));
  // A hash's fields go from the read buffer into its entries as they arrive.
  TextPairSink<RedisEntry> hash_fields;
  std::optional<resp::StreamTo> stream;
  // The 1 is the position of HGETALL in the batch, after SELECT. The sink has to outlive the
  // request, which it does as a local of this coroutine.
  if (*type == "hash") stream = resp::StreamTo{1, &hash_fields};
  auto replies = co_await (*client)->request(std::move(cmds), resp::ParseLimits{}, long_reply_idle, stream);
  if (!replies) co_return fail(redis_error(std::move(replies.error())));
  Reply value = std::move((*replies)[1]);

  // The index given to RedisValue has to agree with the type, as write_commands reads the same
  // positions back. A key deleted since the probe shows up here: a string's nil answer is refused
  // by to_text, while a list or set reads as empty.
  RedisValue rv;
  if (*type == "string" || *type == "ReJSON-RL") {
    auto t = to_text(std::move(value));
    if (!t) co_return fail(redis_error(std::move(t.error())));
    if (*type == "string") rv = RedisValue(std::in_place_index<0>, std::move(*t));
    else rv = RedisValue(std::in_place_index<6>, std::move(*t));
  } else if (*type == "list" || *type == "set") {
    auto t = to_texts(std::move(value));
    if (!t) co_return fail(redis_error(std::move(t.error())));
    if (*type == "list") rv = RedisValue(std::in_place_index<1>, std::move(*t));
    else rv = RedisValue(std::in_place_index<2>, std::move(*t));
  } else if (*type == "zset") {
    auto entries = to_text_pairs<RedisZsetEntry>(std::move(value));
    if (!entries) co_return fail(redis_error(std::move(entries.error())));
    rv = RedisValue(std::in_place_index<3>, std::move(*entries));
  } else if (*type == "hash") {
    // Joins what the sink collected with what is left of the reply.
    auto entries = hash_fields.finish(std::move(value));
    if (!entries) co_return fail(redis_error(std::move(entries.error())));
    rv = RedisValue(std::in_place_index<4>, std::move(*entries));
  } else {
    // Only a stream gets here, since unknown types returned before the read. to_stream already
    // fails with a KvError, so its error is not wrapped again.
    auto s = to_stream(std::move(value));
    if (!s) co_return fail(std::move(s.error()));
    rv = RedisValue(std::in_place_index<5>, std::move(*s));
  }

  KvInput out;
  out.value = GenericValue(std::in_place_index<2>, std::move(rv));
  RedisData data;
  data.type = std::move(*type);
  // -1 means that the key has no expiry; the field is then left unset.
  if (*ttl != -1) data.ttl = *ttl;
  // A nil or non-positive answer is shown as 0, which also keeps the cast to unsigned in range.
  data.memory_usage = *memory && **memory > 0 ? static_cast<std::uint64_t>(**memory) : 0;
  out.redis = std::move(data);
  co_return out;
}

// Redis values come whole from get, so there is no separate content to fetch or download.
awaitable<Result<GenericValue, KvError>> RedisBackend::get_content(std::string, Key) {
  co_return fail(KvError::get_content_unsupported());
}

awaitable<Result<void, KvError>> RedisBackend::download_content(std::string, Key, std::string) {
  co_return fail(KvError::download_content_unsupported());
}

namespace {

// The commands that write a whole value under `target`, or a KvError for a
// value Redis cannot hold as given (nothing is sent then).
Result<std::vector<Command>, KvError> write_commands(const std::string& target, const GenericValue& value) {
  std::vector<Command> out;
  auto set_text = [&](const std::string& bytes) { out.push_back(std::move(Command("SET").arg(target).arg(bytes))); };
  // Plain text and raw bytes, alternatives 0 and 1, both become a Redis string through SET; typed
  // Redis values are handled below.
  switch (value.index()) {
    case 0:
      set_text(std::get<0>(value));
      return out;
    case 1: {
      const auto& b = std::get<1>(value);
      set_text(std::string(b.begin(), b.end()));
      return out;
    }
    default:
      break;
  }
  const RedisValue& rv = std::get<2>(value);
  switch (rv.type()) {
    case RedisType::String:
      set_text(std::get<0>(rv));
      break;
    case RedisType::Json:
      out.push_back(std::move(Command("JSON.SET").arg(target).arg("$").arg(std::get<6>(rv))));
      break;
    case RedisType::List:
    case RedisType::Set: {
      const auto& items = rv.type() == RedisType::List ? std::get<1>(rv) : std::get<2>(rv);
      // RPUSH and SADD need at least one item. Adding no command here is how set learns that the
      // value is empty; sorted sets and hashes do the same.
      if (items.empty()) break;
      Command c(rv.type() == RedisType::List ? "RPUSH" : "SADD");
      c.arg(target);
      for (const auto& i : items) c.arg(i);
      out.push_back(std::move(c));
      break;
    }
    case RedisType::Zset: {
      const auto& items = std::get<3>(rv);
      if (items.empty()) break;
      Command c("ZADD");
      c.arg(target);
      for (const auto& e : items) {
        // One bad score refuses the whole value while nothing has been sent yet.
        if (!is_valid_score(e.score)) return fail(KvError::message("Not a valid score: " + e.score));
        // ZADD wants the score before the member, the reverse of the entry's own order.
        c.arg(e.score).arg(e.key);
      }
      out.push_back(std::move(c));
      break;
    }
    case RedisType::Hash: {
      const auto& items = std::get<4>(rv);
      if (items.empty()) break;
      Command c("HSET");
      c.arg(target);
      for (const auto& e : items) c.arg(e.key).arg(e.value);
      out.push_back(std::move(c));
      break;
    }
    case RedisType::Stream: {
      // One XADD for each entry, in the given order: ids are kept, and Redis refuses an id that is
      // not greater than the last one in the stream.
      for (const auto& entry : std::get<5>(rv)) {
        if (entry.fields.empty()) return fail(KvError::message("A stream entry needs at least one field"));
        Command c("XADD");
        c.arg(target).arg(entry.id);
        for (const auto& f : entry.fields) c.arg(f.key).arg(f.value);
        out.push_back(std::move(c));
      }
      break;
    }
  }
  return out;
}

// Redis holds at most 512 MiB in one string; a larger file could never be
// stored.
constexpr std::size_t kRedisValueLimit = 512u * 1024 * 1024;

}  // namespace

// The value is written under a fresh temporary key first and renamed over
// the key only when every write succeeded, so a refused value (a bad stream
// id, a module the server lacks) never leaves the key emptied or half written.
awaitable<Result<void, KvError>> RedisBackend::set(std::string ns, Key key, KvSetInput input) {
  // Checked before the file is read or a connection opened.
  if (readonly_) co_return fail(KvError::read_only());
  auto bytes = key_to_bytes(key);
  if (!bytes) co_return fail(std::move(bytes.error()));
  GenericValue value;
  // Alternative 1 names a file whose content is to be stored. It is read through the blocking pool
  // and goes on as raw bytes, so it ends up as a Redis string.
  if (input.value.index() == 1) {
    std::string path = std::get<1>(input.value);
    auto content = co_await read_value_file(blocking_pool_, path, kRedisValueLimit, "cannot read " + path + ": ");
    if (!content) co_return fail(std::move(content.error()));
    value = GenericValue(std::in_place_index<1>, std::vector<std::uint8_t>(content->begin(), content->end()));
  } else {
    value = std::move(std::get<0>(input.value));
  }
  // The random part keeps two writers of the same key from filling the same temporary key.
  const std::string temp = *bytes + ":velmorine-write-" + random_suffix();
  // Built before the client is fetched, so a value that cannot be written fails without any
  // traffic.
  auto writes = write_commands(temp, value);
  if (!writes) co_return fail(std::move(writes.error()));
  auto client = co_await client_for(ns);
  if (!client) co_return fail(std::move(client.error()));

  std::vector<Command> cmds;
  cmds.push_back(select(ns));
  // No command means an empty value, and there would be no temporary key to rename. The key is
  // deleted instead, which gives the same result.
  if (writes->empty()) {
    // An empty list, set, sorted set or hash does not exist in Redis.
    cmds.push_back(std::move(Command("DEL").arg(*bytes)));
    auto done = co_await (*client)->request(std::move(cmds));
    if (!done) co_return fail(redis_error(std::move(done.error())));
    co_return Result<void, KvError>{};
  }
  for (auto& c : *writes) cmds.push_back(std::move(c));
  auto written = co_await (*client)->request(std::move(cmds));
  if (!written) {
    std::vector<Command> cleanup;
    cleanup.push_back(select(ns));
    cleanup.push_back(std::move(Command("DEL").arg(temp)));
    // The outcome is dropped on purpose: the caller should learn why the write failed, not how the
    // tidying went.
    auto ignored = co_await (*client)->send(std::move(cleanup));
    (void)ignored;
    co_return fail(redis_error(std::move(written.error())));
  }
  // RENAME replaces the old key together with its expiry, and the temporary key has none. So
  // EXPIRE has to come after it and name the final key; without a ttl the key no longer expires.
  std::vector<Command> finish;
  finish.push_back(select(ns));
  finish.push_back(std::move(Command("RENAME").arg(temp).arg(*bytes)));
  // EXPIRE with zero or a negative time would delete the key just written.
  if (input.redis && input.redis->ttl && *input.redis->ttl > 0)
    finish.push_back(std::move(Command("EXPIRE").arg(*bytes).arg(std::to_string(*input.redis->ttl))));
  auto renamed = co_await (*client)->request(std::move(finish));
  if (!renamed) co_return fail(redis_error(std::move(renamed.error())));
  co_return Result<void, KvError>{};
}

// Deletes a key. DEL answers 0 for a key that does not exist, which is no error, so removing a
// missing key succeeds.
awaitable<Result<void, KvError>> RedisBackend::remove(std::string ns, Key key) {
  if (readonly_) co_return fail(KvError::read_only());
  auto bytes = key_to_bytes(key);
  if (!bytes) co_return fail(std::move(bytes.error()));
  auto client = co_await client_for(ns);
  if (!client) co_return fail(std::move(client.error()));
  std::vector<Command> cmds;
  cmds.push_back(select(ns));
  cmds.push_back(std::move(Command("DEL").arg(*bytes)));
  auto done = co_await (*client)->request(std::move(cmds));
  if (!done) co_return fail(redis_error(std::move(done.error())));
  co_return Result<void, KvError>{};
}

}  // namespace velmorine::kvdb
