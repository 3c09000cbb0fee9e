// Large byte replies handed to the page in one message instead of a response
// body: WebKit feeds a custom scheme's body to the page 8 KB at a time, which
// carries a reply of tens of megabytes at a few tens of MB/s. The bytes go in
// a sealed memory file to the module the web process loads
// (platform/gtk/web-extension), which gives them to the page's bridge; the
// request itself is answered with a token naming them.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::platform_gtk {

// Replies from this size on are handed over when the page can take them.
inline constexpr std::size_t kHandoffMinBytes = 256 * 1024;

// Has the context's web processes load the receiving module, when it is
// installed beside the executable; without it every reply stays in its body.
void load_reply_receiver(WebKitWebContext* context);

// Notes, on the view, when its page's receiver says it is ready.
void watch_reply_receiver(WebKitWebView* view);

// The bytes in a sealed memory file, made off the main thread; nothing when
// the system gives no such file.
struct HandoffFile {
  HandoffFile() = default;
  explicit HandoffFile(int fd, std::uint64_t size) : fd(fd), size(size) {}
  HandoffFile(HandoffFile&& other) noexcept : fd(other.fd), size(other.size) { other.fd = -1; }
  HandoffFile& operator=(HandoffFile&&) = delete;
  HandoffFile(const HandoffFile&) = delete;
  ~HandoffFile();
  int fd = -1;
  std::uint64_t size = 0;
};
std::optional<HandoffFile> handoff_file(const std::vector<std::span<const std::uint8_t>>& pieces);

// The file's bytes mapped read-only, for a response body when the page
// cannot take the handoff (no copy on the main thread).
class MappedReply {
 public:
  MappedReply(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  MappedReply(MappedReply&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
  MappedReply& operator=(MappedReply&&) = delete;
  MappedReply(const MappedReply&) = delete;
  ~MappedReply();
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};
std::optional<MappedReply> map_handoff_file(const HandoffFile& file);

// A new token naming one large reply on its way to a page.
std::string next_handoff_token();

// On the main thread: tells the page of the request's view that the reply
// named `token` (`size` bytes) is coming, so the page makes room for it while
// the file is still being written. Nothing when the page has no ready
// receiver.
void announce_handoff(WebKitURISchemeRequest* request, const std::string& token, std::uint64_t size);

// On the main thread: the announced reply will not come as a file after all;
// the page lets go of the room it made for it.
void withdraw_handoff(WebKitURISchemeRequest* request, const std::string& token);

// On the main thread: sends the file to the page of the request's view and
// answers the request with its token. False (nothing done) when the view's
// page has no ready receiver.
bool hand_off(WebKitURISchemeRequest* request, HandoffFile& file, const std::string& token,
              const std::string& allow_origin);

}  // namespace velmorine::platform_gtk
