#include <platform/page_operations.hpp>
#include <platform/page_grant.hpp>
#include <platform/shell.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/asio.hpp>
#include <runtime/base64.hpp>
#include <runtime/files.hpp>
#include <runtime/ids.hpp>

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

bool is_file_operation(std::string_view op) {
  return op == "fs_read_text_file" || op == "fs_read_file" || op == "fs_write_text_file" ||
         op == "fs_append_text_file" || op == "fs_write_file";
}

// The file operations; blocking, so they run on the operations' own
// threads, never on the thread that serves the windows.
void file_operation(std::string_view op, const json::Value& args, Reply& reply) {
  auto text_arg = [&](const char* key) -> std::optional<std::string> {
    const json::Value* v = args.find(key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->as_string();
  };
  auto missing = [&](const char* key) {
    reply.error(error_text("command shell:" + std::string(op) + " missing required key " + key));
  };
  auto path = text_arg("path");
  if (!path) return missing("path");
  if (op == "fs_read_text_file" || op == "fs_read_file") {
    auto data = runtime::read_regular_file(*path, kPageReadLimit);
    if (!data) {
      const bool opening = data.error().kind != runtime::FileError::Kind::TooLarge;
      return reply.error(error_text(failure_text(opening ? "open" : "read", *path, data.error())));
    }
    if (op == "fs_read_file") reply.bytes(std::vector<std::uint8_t>(data->begin(), data->end()));
    else reply.json(json_text(runtime::utf8_lossy(*data)));
    return;
  }
  // Text for the text operations, base64 for bytes.
  const bool bytes = op == "fs_write_file";
  auto contents = text_arg(bytes ? "base64" : "contents");
  if (!contents) return missing(bytes ? "base64" : "contents");
  if (bytes) {
    auto data = runtime::base64_decode(*contents);
    if (!data) return reply.error(error_text("invalid base64 contents"));
    *contents = std::move(*data);
  }
  // Appending lets a page stream a large export to a file piece by piece.
  // Everything the pages write is the user's data (exports, saved results):
  // a new file is private to its user; a whole write replaces the old file
  // only once the new one is safely on disk.
  auto written = op == "fs_append_text_file" ? runtime::append_to_file(*path, *contents, 0600)
                                             : runtime::write_file_atomically(*path, *contents, 0600);
  if (written) reply.json("null");
  else reply.error(error_text(failure_text("write", *path, written.error())));
}

// The operations every shell answers the same way. Returns false when `op`
// is not one of them.
bool common_operation(Shell& shell, std::string_view op, const json::Value& args, const std::string& version,
                      Reply& reply) {
  auto text_arg = [&](const char* key) -> std::optional<std::string> {
    const json::Value* v = args.find(key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->as_string();
  };
  auto missing = [&](const char* key) {
    reply.error(error_text("command shell:" + std::string(op) + " missing required key " + key));
  };
  if (op == "emit") {
    auto event = text_arg("event");
    if (!event) return missing("event"), true;
    const json::Value* given = args.find("payload");
    auto payload = given != nullptr ? json::to_compact(*given) : std::string("null");
    auto r = shell.emit(*event, payload);
    if (r) reply.json("null");
    else reply.error(error_text(r.error().text));
  } else if (op == "fs_exists") {
    auto path = text_arg("path");
    if (!path) return missing("path"), true;
    std::error_code ec;
    reply.json(std::filesystem::exists(*path, ec) ? "true" : "false");
  } else if (op == "app_version") {
    reply.json(json_text(version));
  } else if (op == "path_home_dir") {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') reply.error(error_text("unknown path"));
    else reply.json(json_text(home));
  } else {
    return false;
  }
  return true;
}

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

void PageOperations::add(std::string op, PageOperation fn) {
  std::lock_guard lock(mutex_);
  added_[std::move(op)] = std::move(fn);
}

void PageOperations::set_application_version(std::string version) {
  std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

std::string PageOperations::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

PageOperation PageOperations::find(std::string_view op) const {
  std::lock_guard lock(mutex_);
  auto it = added_.find(op);
  return it == added_.end() ? PageOperation() : it->second;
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
  if (is_file_operation(op)) {
    asio::post(files_->pool, [op = std::move(op), args = std::move(args), reply = std::move(reply)]() mutable {
      file_operation(op, args, *reply);
    });
    return true;
  }
  const std::string args_json = json::to_compact(args);
  if (common_operation(shell, op, args, version(), *reply)) return true;
  if (auto added = find(op)) {
    added(request.window_label, args_json, std::move(reply));
    return true;
  }
  if (host.page_operation(op, request.window_label, args_json, reply)) return true;
  if (reply) reply->error(error_text(command_not_found(request.command)));
  return true;
}

}  // namespace velmorine::platform
