#include <platform/page_operations.hpp>
#include <platform/page_grant.hpp>
#include <platform/shell.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/base64.hpp>
#include <runtime/ids.hpp>

#include <atomic>
#include <cerrno>
#include <map>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace velmorine::platform {
namespace {

std::string json_text(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string error_text(std::string_view text) { return json_text(text); }

std::optional<std::string> read_file(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "failed to open file at path: " + path + " with error: " + std::strerror(errno);
    return std::nullopt;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "failed to read file at path: " + path;
    return std::nullopt;
  }
  return data;
}

bool write_file(const std::string& path, std::string_view data, std::string& error, bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) {
    error = "failed to open file at path: " + path + " with error: " + std::strerror(errno);
    return false;
  }
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    error = "failed to write file at path: " + path;
    return false;
  }
  return true;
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
  std::string error;
  if (op == "emit") {
    auto event = text_arg("event");
    if (!event) return missing("event"), true;
    const json::Value* given = args.find("payload");
    auto payload = given != nullptr ? json::to_compact(*given) : std::string("null");
    auto r = shell.emit(*event, payload);
    if (r) reply.json("null");
    else reply.error(error_text(r.error().text));
  } else if (op == "fs_read_text_file" || op == "fs_read_file") {
    auto path = text_arg("path");
    if (!path) return missing("path"), true;
    auto data = read_file(*path, error);
    if (!data) reply.error(error_text(error));
    else if (op == "fs_read_file") reply.bytes(std::vector<std::uint8_t>(data->begin(), data->end()));
    else reply.json(json_text(runtime::utf8_lossy(*data)));
  } else if (op == "fs_write_text_file" || op == "fs_append_text_file") {
    // Appending lets a page stream a large export to a file piece by piece.
    auto path = text_arg("path");
    auto contents = text_arg("contents");
    if (!path) return missing("path"), true;
    if (!contents) return missing("contents"), true;
    if (write_file(*path, *contents, error, op == "fs_append_text_file")) reply.json("null");
    else reply.error(error_text(error));
  } else if (op == "fs_write_file") {
    // Bytes travel as base64 text inside the argument object.
    auto path = text_arg("path");
    auto contents = text_arg("base64");
    if (!path) return missing("path"), true;
    if (!contents) return missing("base64"), true;
    auto data = runtime::base64_decode(*contents);
    if (!data) reply.error(error_text("invalid base64 contents"));
    else if (write_file(*path, *data, error)) reply.json("null");
    else reply.error(error_text(error));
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
