#include <proxy/host_keys.hpp>

#include <runtime/base64.hpp>
#include <runtime/files.hpp>

#include <openssl/sha.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace velmorine::proxy {
namespace {

// Far more than any list of recorded host keys.
constexpr std::size_t known_hosts_limit = std::size_t{16} << 20;

struct Store {
  std::mutex lock;
  std::filesystem::path file;
  std::map<std::string, HostKey> memory;  // used while `file` is empty
};

Store& store() {
  static Store s;
  return s;
}

std::vector<std::string> split_ws(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

bool pattern_names(const std::string& patterns, const std::string& name) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    auto comma = patterns.find(',', start);
    auto item = patterns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item == name) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

// The lines of the file, or none when it does not exist yet. Through the
// bounded reader: a FIFO or device of that name is refused, never waited on.
Result<std::vector<std::string>, std::string> read_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  auto text = runtime::read_regular_file(file.string(), known_hosts_limit);
  if (!text) {
    if (text.error().kind == runtime::FileError::Kind::Os && text.error().code == ENOENT) return lines;
    return fail("could not read the recorded host keys " + file.string() + ": " + text.error().text());
  }
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Replaces the file through the one atomic writer: a crash never leaves half
// a file behind, and the copy is its owner's alone from its first byte.
Result<void, std::string> write_lines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::string text;
  for (const auto& l : lines) text += l + '\n';
  auto written = runtime::write_file_atomically(file.string(), text, 0600);
  if (!written) return fail("could not record the host key in " + file.string() + ": " + written.error().text());
  return {};
}

// The key recorded for `name` in the lines (markers and hashed names skipped).
std::optional<HostKey> find(const std::vector<std::string>& lines, const std::string& name, std::size_t* at = nullptr) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto words = split_ws(lines[i]);
    if (words.size() < 3 || words[0].starts_with('#') || words[0].starts_with('@')) continue;
    if (!pattern_names(words[0], name)) continue;
    if (at) *at = i;
    return HostKey{words[1], words[2]};
  }
  return std::nullopt;
}

}  // namespace

void set_host_key_file(std::filesystem::path file) {
  std::lock_guard guard(store().lock);
  store().file = std::move(file);
}

std::string known_hosts_name(const std::string& host, std::uint16_t port) {
  if (port == 22) return host;
  return "[" + host + "]:" + std::to_string(port);
}

std::string host_key_fingerprint(const HostKey& key) {
  auto blob = runtime::base64_decode(key.base64);
  if (!blob) return "SHA256:?";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(blob->data()), blob->size(), digest);
  std::string text = runtime::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  while (!text.empty() && text.back() == '=') text.pop_back();
  return "SHA256:" + text;
}

Result<HostKeyCheck, std::string> check_host_key(const std::string& host, std::uint16_t port, const HostKey& offered) {
  auto& s = store();
  std::lock_guard guard(s.lock);
  auto name = known_hosts_name(host, port);
  if (s.file.empty()) {
    auto it = s.memory.find(name);
    if (it == s.memory.end()) {
      s.memory.emplace(name, offered);
      return HostKeyCheck{HostKeyVerdict::Recorded, std::nullopt};
    }
    if (it->second == offered) return HostKeyCheck{HostKeyVerdict::Known, std::nullopt};
    return HostKeyCheck{HostKeyVerdict::Changed, it->second};
  }
  auto lines = read_lines(s.file);
  if (!lines) return fail(std::move(lines.error()));
  if (auto recorded = find(*lines, name)) {
    if (*recorded == offered) return HostKeyCheck{HostKeyVerdict::Known, std::nullopt};
    return HostKeyCheck{HostKeyVerdict::Changed, *recorded};
  }
  lines->push_back(name + " " + offered.type + " " + offered.base64);
  auto written = write_lines(s.file, *lines);
  if (!written) return fail(std::move(written.error()));
  return HostKeyCheck{HostKeyVerdict::Recorded, std::nullopt};
}

Result<bool, std::string> forget_host_key(const std::string& host, std::uint16_t port) {
  auto& s = store();
  std::lock_guard guard(s.lock);
  auto name = known_hosts_name(host, port);
  if (s.file.empty()) return s.memory.erase(name) > 0;
  auto lines = read_lines(s.file);
  if (!lines) return fail(std::move(lines.error()));
  bool removed = false;
  std::size_t at = 0;
  while (find(*lines, name, &at)) {
    lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(at));
    removed = true;
  }
  if (!removed) return false;
  auto written = write_lines(s.file, *lines);
  if (!written) return fail(std::move(written.error()));
  return true;
}

}  // namespace velmorine::proxy
