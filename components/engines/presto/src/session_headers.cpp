/*
 * Keeps a connection's session map in step with what the server's replies announce.
 * apply_reply_headers reads the reply headers by the dialect's names and turns them into three
 * kinds of change: a single value replaced, entries merged into a list header, and entries dropped
 * from one. The steps run in a fixed order on the same map, so a later one sees and may undo an
 * earlier one. List entries are matched by their decoded names, while old entries that stay keep
 * their exact spelling.
 */
#include <engines/presto/session_headers.hpp>

#include <runtime/trim.hpp>
#include <url/form_urlencoded.hpp>

#include <algorithm>

namespace velmorine::engines::presto {

namespace {

// Bytes from 0x80 up pass, so a header can be set to a value that visible_ascii rejects when it is
// read as a list.
bool refused_header_byte(unsigned char c) { return c <= 0x08 || (c >= 0x0A && c <= 0x1F) || c == 0x7F; }

bool valid_header_value(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char c) { return refused_header_byte(static_cast<unsigned char>(c)); });
}

// Blank pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    auto comma = text.find(',');
    pieces.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

std::string join_commas(const std::vector<std::string>& pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out.push_back(',');
    out += pieces[i];
  }
  return out;
}

// The first value of a reply header, copied as it stands.
const std::string* reply_value(const http::HeaderMap& reply, const Dialect& d, std::string_view suffix) {
  return reply.first(d.name(suffix));
}

}  // namespace

bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

std::optional<std::string> first_pair_name(std::string_view text) {
  auto pairs = url::form_urlencoded_parse(text);
  if (pairs.empty()) return std::nullopt;
  return std::move(pairs.front().first);
}

Result<void, StatementError> insert_session_header(SessionHeaders& headers, std::string_view name, std::string value) {
  if (!valid_header_value(value)) return fail(StatementError::invalid_header_value(std::move(value)));
  headers.set(name, std::move(value));
  return {};
}

std::vector<std::pair<std::string, std::string>> reply_header_pairs(const std::vector<std::string_view>& values) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto v : values) {
    if (!visible_ascii(v)) continue;
    auto pairs = url::form_urlencoded_parse(v);
    // One header value announces one pair; from "a=1&b=2" only a=1 is taken.
    if (!pairs.empty()) out.push_back(std::move(pairs.front()));
  }
  return out;
}

// The texts are trimmed but not decoded, unlike the names reply_header_names returns.
std::vector<std::string> reply_header_texts(const std::vector<std::string_view>& values) {
  std::vector<std::string> out;
  for (auto v : values)
    if (visible_ascii(v)) out.emplace_back(runtime::trim(v, runtime::kSpaceTab));
  return out;
}

std::vector<std::string> reply_header_names(const std::vector<std::string_view>& values) {
  std::vector<std::string> out;
  for (auto v : values)
    if (visible_ascii(v)) out.push_back(first_pair_name(v).value_or(std::string()));
  return out;
}

// With "a=1,b=2" in the map, the values "b=3", "c=4" and "b=5" give "a=1,c=4,b=5".
void merge_header_pairs(SessionHeaders& headers, std::string_view target, const std::vector<std::string_view>& values) {
  auto pairs = reply_header_pairs(values);
  if (pairs.empty()) return;
  std::vector<std::string> taken;
  std::vector<std::string> added;
  // Walking backwards meets the last value of a name first, so earlier ones are skipped as taken;
  // the reverse below restores the reply's order.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (std::find(taken.begin(), taken.end(), it->first) != taken.end()) continue;
    taken.push_back(it->first);
    std::string entry;
    url::form_urlencoded_append(entry, it->first);
    entry.push_back('=');
    url::form_urlencoded_append(entry, it->second);
    added.push_back(std::move(entry));
  }
  std::reverse(added.begin(), added.end());

  std::vector<std::string> kept;
  // An old value with other bytes is not read as a list, so the new entries replace it whole.
  if (const std::string* old = headers.first(target); old && visible_ascii(*old)) {
    for (auto piece : split_commas(*old)) {
      auto name = first_pair_name(piece);
      // Pieces with no name, such as the blank one in "a=1,,b=2", are dropped here, whereas
      // remove_header_names keeps them.
      if (name && std::find(taken.begin(), taken.end(), *name) == taken.end()) kept.emplace_back(piece);
    }
  }
  kept.insert(kept.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  auto joined = join_commas(kept);
  if (valid_header_value(joined)) headers.set(target, std::move(joined));
}

void remove_header_names(SessionHeaders& headers, std::string_view target, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::string* old = headers.first(target);
  if (!old || !visible_ascii(*old)) return;
  std::vector<std::string> kept;
  for (auto piece : split_commas(*old)) {
    auto name = first_pair_name(piece);
    if (name && std::find(names.begin(), names.end(), *name) != names.end()) continue;
    // Copied because the pieces are views into the old value, which set() or remove() below
    // replaces.
    kept.emplace_back(piece);
  }
  if (kept.empty()) {
    headers.remove(target);
    return;
  }
  auto joined = join_commas(kept);
  if (valid_header_value(joined)) headers.set(target, std::move(joined));
}

// `headers` must not be in use by another request meanwhile, as the steps below pass through
// states such as a map with no user.
void apply_reply_headers(const Dialect& d, SessionHeaders& headers, const http::HeaderMap& reply) {
  // A value the session map refuses is passed over; the rest still apply.
  auto set_from = [&](std::string_view reply_suffix, std::string_view session_suffix) {
    if (const std::string* v = reply_value(reply, d, reply_suffix))
      (void)insert_session_header(headers, d.name(session_suffix), *v);
  };
  set_from("Set-Catalog", "Catalog");
  set_from("Set-Schema", "Schema");
  if (d.path_and_authorization_user) {
    set_from("Set-Path", "Path");
    if (const std::string* v = reply_value(reply, d, "Set-Authorization-User")) {
      const std::string user_name = d.name("User");
      // Copied before the removal, which would leave the pointer into the map dangling. With alice
      // as the user and bob announced, User becomes bob and Original-User alice.
      std::optional<std::string> old;
      if (const std::string* u = headers.first(user_name)) old = *u;
      headers.remove(user_name);
      if (old) (void)insert_session_header(headers, d.name("Original-User"), std::move(*old));
      (void)insert_session_header(headers, user_name, *v);
    }
    // Takes the user back from Original-User: alice returns to User. Without an original the
    // current user stays. It runs after the set, so a reply with both ends on the reset.
    if (reply_value(reply, d, "Reset-Authorization-User")) {
      const std::string original_name = d.name("Original-User");
      std::optional<std::string> original;
      if (const std::string* o = headers.first(original_name)) original = *o;
      headers.remove(original_name);
      if (original) (void)insert_session_header(headers, d.name("User"), std::move(*original));
      headers.remove(d.name("Original-Roles"));
    }
  }
  set_from("Started-Transaction-Id", "Transaction-Id");
  // Placed after the start, so a reply that carries both leaves "NONE".
  if (reply_value(reply, d, "Clear-Transaction-Id")) (void)insert_session_header(headers, d.name("Transaction-Id"), "NONE");
  if (d.path_and_authorization_user) {
    std::vector<std::string> roles;
    for (auto v : reply.all(d.name("Set-Original-Roles")))
      if (visible_ascii(v)) roles.emplace_back(v);
    // Appended to the roles already held: "r1" with "r2" and "r3" announced gives "r1,r2,r3".
    // Coming after the reset above, roles from the same reply are not lost to its removal.
    if (!roles.empty()) {
      auto joined = join_commas(roles);
      const std::string roles_name = d.name("Original-Roles");
      if (const std::string* old = headers.first(roles_name)) joined = *old + "," + joined;
      (void)insert_session_header(headers, roles_name, std::move(joined));
    }
  }
  merge_header_pairs(headers, d.name("Session"), reply.all(d.name("Set-Session")));
  merge_header_pairs(headers, d.name("Role"), reply.all(d.name("Set-Role")));
  merge_header_pairs(headers, d.name("Prepared-Statement"), reply.all(d.name("Added-Prepare")));
  // Removals follow the merges, so a name that one reply both sets and clears ends up gone.
  remove_header_names(headers, d.name("Session"), reply_header_texts(reply.all(d.name("Clear-Session"))));
  remove_header_names(headers, d.name("Prepared-Statement"),
                      reply_header_names(reply.all(d.name("Deallocated-Prepare"))));
}

}  // namespace velmorine::engines::presto
