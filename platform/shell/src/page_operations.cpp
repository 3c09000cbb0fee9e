#include <platform/page_operations.hpp>
#include <platform/page_grant.hpp>
#include <platform/shell.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/asio.hpp>
#include <runtime/base64.hpp>
#include <runtime/files.hpp>
#include <runtime/ids.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace velmorine::platform {
namespace {

std::string json_text(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string error_text(std::string_view text) { return json_text(text); }

// A page may name any path: a FIFO, a device, a file far larger than memory.
// What it reads comes back whole in one reply and, as text, grows up to six
// times when escaped, so the reads stop well short of what a page can hold.
constexpr std::size_t kPageReadLimit = 128u * 1024 * 1024;

std::string failure_text(const char* what, const std::string& path, const runtime::FileError& e) {
  return std::string("failed to ") + what + " file at path: " + path + " with error: " + e.text();
}

std::optional<std::string> text_arg(const json::Value& args, const char* key) {
  const std::string* text = args.find_string(key);
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

void missing(PageCall& call, const char* key) {
  call.reply->error(error_text("command shell:" + std::string(call.operation) + " missing required key " + key));
}

enum class FileData { Text, Bytes };

// The file operations; blocking, so they run on the operations' own
// threads, never on the thread that serves the windows.
void read_file(PageCall& call, FileData kind) {
  auto path = text_arg(call.args, "path");
  if (!path) return missing(call, "path");
  auto data = runtime::read_regular_file(*path, kPageReadLimit);
  if (!data) {
    const bool opening = data.error().kind != runtime::FileError::Kind::TooLarge;
    return call.reply->error(error_text(failure_text(opening ? "open" : "read", *path, data.error())));
  }
  if (kind == FileData::Bytes) call.reply->bytes(std::vector<std::uint8_t>(data->begin(), data->end()));
  else call.reply->json(json_text(runtime::utf8_lossy(*data)));
}

enum class WriteMode { Replace, Append };

void write_file(PageCall& call, FileData kind, WriteMode mode) {
  auto path = text_arg(call.args, "path");
  if (!path) return missing(call, "path");
  // Text for the text operations, base64 for bytes.
  const bool bytes = kind == FileData::Bytes;
  auto contents = text_arg(call.args, bytes ? "base64" : "contents");
  if (!contents) return missing(call, bytes ? "base64" : "contents");
  if (bytes) {
    auto data = runtime::base64_decode(*contents);
    if (!data) return call.reply->error(error_text("invalid base64 contents"));
    *contents = std::move(*data);
  }
  // Appending lets a page stream a large export to a file piece by piece.
  // Everything the pages write is the user's data (exports, saved results):
  // a new file is private to its user; a whole write replaces the old file
  // only once the new one is safely on disk.
  auto written = mode == WriteMode::Append ? runtime::append_to_file(*path, *contents, 0600)
                                           : runtime::write_file_atomically(*path, *contents, 0600);
  if (written) call.reply->json("null");
  else call.reply->error(error_text(failure_text("write", *path, written.error())));
}

// What a common operation's handler has to hand: the shell, and the
// application version the pages show.
struct CommonContext {
  Shell& shell;
  std::string version;
};

void emit(const CommonContext& context, PageCall& call) {
  auto event = text_arg(call.args, "event");
  if (!event) return missing(call, "event");
  const json::Value* given = call.args.find("payload");
  auto payload = given != nullptr ? json::to_compact(*given) : std::string("null");
  auto r = context.shell.emit(*event, payload);
  if (r) call.reply->json("null");
  else call.reply->error(error_text(r.error().text));
}

// A page that streams a large file writes it beside its target under a name
// of its own and moves it over the target once whole, so a failure halfway
// (a full disk) never leaves a partial file where the old one was. The move
// replaces a link at the target rather than writing through it, as every
// other writer of the application does.
void fs_rename(const CommonContext&, PageCall& call) {
  auto from = text_arg(call.args, "path");
  if (!from) return missing(call, "path");
  auto to = text_arg(call.args, "newPath");
  if (!to) return missing(call, "newPath");
  std::error_code ec;
  std::filesystem::rename(*from, *to, ec);
  if (ec) call.reply->error(error_text("failed to rename old path: " + *from + " to new path: " + *to +
                                       " with error: " + ec.message()));
  else call.reply->json("null");
}

// Removes one file (or an empty folder); a link is removed, never followed.
void fs_remove(const CommonContext&, PageCall& call) {
  auto path = text_arg(call.args, "path");
  if (!path) return missing(call, "path");
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec) call.reply->error(error_text("failed to remove path: " + *path + " with error: " + ec.message()));
  else call.reply->json("null");
}

void fs_exists(const CommonContext&, PageCall& call) {
  auto path = text_arg(call.args, "path");
  if (!path) return missing(call, "path");
  std::error_code ec;
  call.reply->json(std::filesystem::exists(*path, ec) ? "true" : "false");
}

void app_version(const CommonContext& context, PageCall& call) { call.reply->json(json_text(context.version)); }

void path_home_dir(const CommonContext&, PageCall& call) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') call.reply->error(error_text("unknown path"));
  else call.reply->json(json_text(home));
}

// The operations every shell answers the same way. The file reads and writes
// may wait on a disk, so they run on the operations' own threads; the rest
// answer before the call returns.
enum class Runs { Now, OnFileThread };
struct CommonHandler {
  void (*answer)(const CommonContext&, PageCall&);
  Runs runs = Runs::Now;
};

// Several of ours may perform one granted operation: appending is the file
// write's append mode.
constexpr PageOperationRow<CommonHandler> kCommonPageOperations[] = {
    {"emit", {"plugin:event|emit"}, {emit}},
    {"fs_read_text_file",
     {"plugin:fs|read_text_file", GrantScope::Path},
     {[](const CommonContext&, PageCall& c) { read_file(c, FileData::Text); }, Runs::OnFileThread}},
    {"fs_read_file",
     {"plugin:fs|read_file", GrantScope::Path},
     {[](const CommonContext&, PageCall& c) { read_file(c, FileData::Bytes); }, Runs::OnFileThread}},
    {"fs_write_text_file",
     {"plugin:fs|write_text_file", GrantScope::Path},
     {[](const CommonContext&, PageCall& c) { write_file(c, FileData::Text, WriteMode::Replace); },
      Runs::OnFileThread}},
    {"fs_append_text_file",
     {"plugin:fs|write_text_file", GrantScope::Path},
     {[](const CommonContext&, PageCall& c) { write_file(c, FileData::Text, WriteMode::Append); },
      Runs::OnFileThread}},
    {"fs_write_file",
     {"plugin:fs|write_file", GrantScope::Path},
     {[](const CommonContext&, PageCall& c) { write_file(c, FileData::Bytes, WriteMode::Replace); },
      Runs::OnFileThread}},
    {"fs_rename", {"plugin:fs|rename", GrantScope::Path}, {fs_rename, Runs::OnFileThread}},
    {"fs_remove", {"plugin:fs|remove", GrantScope::Path}, {fs_remove, Runs::OnFileThread}},
    {"fs_exists", {"plugin:fs|exists", GrantScope::Path}, {fs_exists}},
    {"app_version", {"plugin:app|version"}, {app_version}},
    {"path_home_dir", {"plugin:path|resolve_directory"}, {path_home_dir}},
};

template <class Handler, std::size_t N>
const PageOperationRow<Handler>* row_named(const PageOperationRow<Handler> (&rows)[N], std::string_view name) {
  for (const auto& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

constexpr bool has_handler(const CommonHandler& handler) { return handler.answer != nullptr; }
template <class Member>
constexpr bool has_handler(Member member) {
  return member != nullptr;
}

// Every row has a name, a grant and a handler, and no name is in two rows.
consteval bool rows_whole_and_apart() {
  constexpr std::size_t count =
      std::size(kCommonPageOperations) + std::size(kWindowSystemPageOperations) + std::size(kApplicationPageOperations);
  std::array<std::string_view, count> names{};
  std::size_t at = 0;
  bool whole = true;
  auto take = [&](const auto& rows) {
    for (const auto& row : rows) {
      whole = whole && !row.name.empty() && !row.grant.permission.empty() && has_handler(row.handler);
      names[at++] = row.name;
    }
  };
  take(kCommonPageOperations);
  take(kWindowSystemPageOperations);
  take(kApplicationPageOperations);
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (names[i] == names[j]) return false;
  return whole;
}
static_assert(rows_whole_and_apart(), "every page operation is one row with a name, a grant and a handler");

}  // namespace

// Two threads: a slow disk delays the next file operation, never a window.
// Stopped (pending operations answered "the command ended without a reply")
// with the shell.
struct PageOperations::FileWorkers {
  asio::thread_pool pool{2};
};

PageOperations::PageOperations() : files_(std::make_unique<FileWorkers>()) {}
PageOperations::~PageOperations() = default;

std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

void WindowlessHost::not_found(PageCall& call) {
  call.reply->error(error_text(command_not_found(std::string(kShellCommandPrefix) + std::string(call.operation))));
}

const PageOperationGrant* page_operation_grant(std::string_view operation) {
  if (const auto* row = row_named(kCommonPageOperations, operation)) return &row->grant;
  if (const auto* row = row_named(kWindowSystemPageOperations, operation)) return &row->grant;
  if (const auto* row = row_named(kApplicationPageOperations, operation)) return &row->grant;
  return nullptr;
}

std::vector<std::string_view> page_operation_names() {
  std::vector<std::string_view> names;
  for (const auto& row : kCommonPageOperations) names.push_back(row.name);
  for (const auto& row : kWindowSystemPageOperations) names.push_back(row.name);
  for (const auto& row : kApplicationPageOperations) names.push_back(row.name);
  return names;
}

void PageOperations::add(ApplicationPageHandler slot, PageOperation fn) {
  std::lock_guard lock(mutex_);
  added_.*slot = std::move(fn);
}

void PageOperations::set_application_version(std::string version) {
  std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

std::string PageOperations::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

PageOperation PageOperations::added(ApplicationPageHandler slot) const {
  std::lock_guard lock(mutex_);
  return added_.*slot;
}

bool handle_page_operation(Shell& shell, PageHost& host, InvokeRequest& request) {
  return shell.page_operations().handle(shell, host, request);
}

bool PageOperations::handle(Shell& shell, PageHost& host, InvokeRequest& request) {
  if (request.command.rfind(kShellCommandPrefix, 0) != 0) return false;
  auto reply = std::move(request.reply);
  std::string op = request.command.substr(kShellCommandPrefix.size());
  // Parsed into the sorted form, so the argument text handed on lists its keys
  // in one order, the last of repeated keys winning.
  json::Value args = json::Object{};
  if (!request.raw_payload && !request.payload.empty()) {
    auto parsed = json::parse(request.payload, json::ObjectOrder::Sorted);
    if (!parsed || !parsed->is_object()) {
      reply->error(error_text("invalid args for command " + request.command + ": expected an object"));
      return true;
    }
    args = std::move(*parsed);
  }
  // The grant is checked before anything runs: a refused operation does
  // nothing, whichever part of the shell would have answered it.
  if (auto refused = page_grant_refusal(request.window_label, op, args)) {
    reply->error(error_text(*refused));
    return true;
  }
  const std::string& label = request.window_label;
  if (const auto* row = row_named(kCommonPageOperations, op)) {
    const CommonHandler handler = row->handler;
    if (handler.runs == Runs::OnFileThread) {
      asio::post(files_->pool, [&shell, handler, name = row->name, label, args = std::move(args),
                                reply = std::move(reply)]() mutable {
        PageCall call{name, label, args, std::move(reply)};
        handler.answer(CommonContext{shell, {}}, call);
      });
      return true;
    }
    PageCall call{row->name, label, args, std::move(reply)};
    handler.answer(CommonContext{shell, version()}, call);
    return true;
  }
  if (const auto* row = row_named(kWindowSystemPageOperations, op)) {
    PageCall call{row->name, label, args, std::move(reply)};
    (host.*row->handler)(call);
    return true;
  }
  if (const auto* row = row_named(kApplicationPageOperations, op)) {
    if (auto handler = added(row->handler)) {
      handler(row->name, label, json::to_compact(args), std::move(reply));
      return true;
    }
  }
  reply->error(error_text(command_not_found(request.command)));
  return true;
}

}  // namespace velmorine::platform
