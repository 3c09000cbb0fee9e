#include <platform/page_operations.hpp>

#include <runtime/base64.hpp>

#include <nlohmann/json.hpp>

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

using nlohmann::json;

std::mutex version_mutex;
std::mutex extra_mutex;
std::map<std::string, PageOperation, std::less<>>& extra_operations() {
  static std::map<std::string, PageOperation, std::less<>> ops;
  return ops;
}
std::atomic<bool> restart_flag{false};
std::string application_version = "0.0.0";

std::string error_text(std::string_view text) { return json(std::string(text)).dump(); }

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
bool common_operation(Shell& shell, std::string_view op, const json& args, Reply& reply) {
  auto text_arg = [&](const char* key) -> std::optional<std::string> {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto missing = [&](const char* key) {
    reply.error(error_text("command shell:" + std::string(op) + " missing required key " + key));
  };
  std::string error;
  if (op == "emit") {
    auto event = text_arg("event");
    if (!event) return missing("event"), true;
    auto payload = args.contains("payload") ? args["payload"].dump() : std::string("null");
    auto r = shell.emit(*event, payload);
    if (r) reply.json("null");
    else reply.error(error_text(r.error().text));
  } else if (op == "fs_read_text_file" || op == "fs_read_file") {
    auto path = text_arg("path");
    if (!path) return missing("path"), true;
    auto data = read_file(*path, error);
    if (!data) reply.error(error_text(error));
    else if (op == "fs_read_file") reply.bytes(std::vector<std::uint8_t>(data->begin(), data->end()));
    else reply.json(json(*data).dump(-1, ' ', false, json::error_handler_t::replace));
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
    std::lock_guard lock(version_mutex);
    reply.json(json(application_version).dump());
  } else if (op == "path_home_dir") {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') reply.error(error_text("unknown path"));
    else reply.json(json(std::string(home)).dump());
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

void add_page_operation(std::string op, PageOperation fn) {
  std::lock_guard lock(extra_mutex);
  extra_operations()[std::move(op)] = std::move(fn);
}

void request_restart() { restart_flag = true; }
bool restart_requested() { return restart_flag; }

void set_application_version(std::string version) {
  std::lock_guard lock(version_mutex);
  application_version = std::move(version);
}

bool handle_page_operation(Shell& shell, PageHost& host, InvokeRequest& request) {
  if (request.command.rfind(kShellCommandPrefix, 0) != 0) return false;
  auto reply = std::move(request.reply);
  std::string op = request.command.substr(kShellCommandPrefix.size());
  json args = json::object();
  if (!request.raw_payload && !request.payload.empty()) {
    args = json::parse(request.payload, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      reply->error(error_text("invalid args for command " + request.command + ": expected an object"));
      return true;
    }
  }
  if (common_operation(shell, op, args, *reply)) return true;
  PageOperation extra;
  {
    std::lock_guard lock(extra_mutex);
    auto it = extra_operations().find(op);
    if (it != extra_operations().end()) extra = it->second;
  }
  if (extra) {
    extra(request.window_label, args.dump(), std::move(reply));
    return true;
  }
  if (host.page_operation(op, request.window_label, args.dump(), reply)) return true;
  if (reply) reply->error(error_text(command_not_found(request.command)));
  return true;
}

}  // namespace velmorine::platform
