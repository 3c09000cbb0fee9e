#include "reply_handoff.hpp"

#include "gtk_shell_impl.hpp"

#include <platform/page_security.hpp>

#include <gio/gunixfdlist.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <future>
#include <system_error>

namespace velmorine::platform_gtk {
namespace {

// Names shared with the module (web-extension/reply_receiver.cpp).
constexpr const char* kReplyMessage = "velmorine-reply";
constexpr const char* kComingMessage = "velmorine-reply-coming";
constexpr const char* kWithdrawnMessage = "velmorine-reply-withdrawn";
constexpr const char* kReadyMessage = "velmorine-reply-receiver-ready";
constexpr const char* kReadyKey = "velmorine-reply-receiver";
constexpr const char* kModuleFile = "velmorine-web-extension.so";

// Beside the executable in a build (<build>/app/web-extension), under the
// installed prefix's lib/velmorine otherwise.
std::optional<std::filesystem::path> receiver_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  auto here = exe.parent_path();
  for (auto dir : {here / "web-extension", here.parent_path() / "lib" / "velmorine" / "web-extension"})
    if (std::filesystem::is_regular_file(dir / kModuleFile, ec)) return dir;
  return std::nullopt;
}

gboolean on_view_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kReadyMessage) != 0) return FALSE;
  g_object_set_data(G_OBJECT(view), kReadyKey, GINT_TO_POINTER(1));
  return TRUE;
}

// Each page's web process may end and a new one start; its receiver says
// ready again. Until then nothing is handed to the view.
void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  g_object_set_data(G_OBJECT(view), kReadyKey, nullptr);
}

}  // namespace

void load_reply_receiver(WebKitWebContext* context) {
  if (auto dir = receiver_dir()) webkit_web_context_set_web_extensions_directory(context, dir->c_str());
}

void watch_reply_receiver(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_view_message), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), nullptr);
}

HandoffFile::~HandoffFile() {
  if (fd >= 0) ::close(fd);
}

namespace {

// Writes bytes [from, to) of the pieces, joined, at the same offsets of the file.
bool write_range(int fd, const std::vector<std::span<const std::uint8_t>>& pieces, std::uint64_t from,
                 std::uint64_t to) {
  std::uint64_t at = 0;
  for (auto piece : pieces) {
    std::uint64_t start = std::max(from, at), end = std::min<std::uint64_t>(to, at + piece.size());
    while (start < end) {
      ssize_t n = ::pwrite(fd, piece.data() + (start - at), end - start, static_cast<off_t>(start));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      start += static_cast<std::uint64_t>(n);
    }
    at += piece.size();
    if (at >= to) break;
  }
  return true;
}

// Most of the write is the system finding fresh pages for the file. Asked
// for all of them at once first, it finds them several times faster than
// write by write (38 MB: 4 ms, then 8 ms of copying, against 15-90 ms), and
// a few threads write slices of a reply of tens of megabytes side by side.
constexpr std::uint64_t kSliceBytes = 8 * 1024 * 1024;
constexpr std::uint64_t kMostSlices = 4;

// Gives the file its size, with its memory in place where the system can.
bool size_file(int fd, std::uint64_t size) {
  if (size > 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0) return true;
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

std::optional<HandoffFile> handoff_file(const std::vector<std::span<const std::uint8_t>>& pieces) {
  int fd = ::memfd_create("velmorine-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  HandoffFile file(fd, 0);
  for (auto piece : pieces) file.size += piece.size();
  if (!size_file(fd, file.size)) return std::nullopt;
  std::uint64_t slices = std::clamp<std::uint64_t>(file.size / kSliceBytes, 1, kMostSlices);
  std::uint64_t slice = (file.size + slices - 1) / slices;
  auto write_slice = [&](std::uint64_t i) { return write_range(fd, pieces, i * slice, std::min(file.size, (i + 1) * slice)); };
  std::vector<std::future<bool>> others;
  bool written = true;
  for (std::uint64_t i = 1; i < slices; i++) {
    try {
      others.push_back(std::async(std::launch::async, write_slice, i));
    } catch (const std::system_error&) {  // no thread to be had: this one writes the slice
      written = write_slice(i) && written;
    }
  }
  written = write_slice(0) && written;
  for (auto& other : others) written = other.get() && written;
  if (!written) return std::nullopt;
  // The page's process maps the file: it must never change size or bytes.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return std::nullopt;
  return file;
}

MappedReply::~MappedReply() {
  if (data_ != nullptr && size_ > 0) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::optional<MappedReply> map_handoff_file(const HandoffFile& file) {
  if (file.size == 0) return MappedReply(nullptr, 0);
  void* at = ::mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (at == MAP_FAILED) return std::nullopt;
  return MappedReply(static_cast<const std::uint8_t*>(at), file.size);
}

namespace {

// The view of the request when its page has a ready receiver.
WebKitWebView* receiving_view(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return view != nullptr && g_object_get_data(G_OBJECT(view), kReadyKey) != nullptr ? view : nullptr;
}

}  // namespace

std::string next_handoff_token() {
  static std::atomic<std::uint64_t> last_token{0};
  return std::to_string(++last_token);
}

void announce_handoff(WebKitURISchemeRequest* request, const std::string& token, std::uint64_t size) {
  WebKitWebView* view = receiving_view(request);
  if (view == nullptr) return;
  GVariant* parameters = g_variant_new("(st)", token.c_str(), static_cast<guint64>(size));
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(kComingMessage, parameters), nullptr, nullptr,
                                       nullptr);
}

void withdraw_handoff(WebKitURISchemeRequest* request, const std::string& token) {
  WebKitWebView* view = receiving_view(request);
  if (view == nullptr) return;
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(kWithdrawnMessage, g_variant_new("(s)", token.c_str())), nullptr, nullptr, nullptr);
}

bool hand_off(WebKitURISchemeRequest* request, HandoffFile& file, const std::string& token,
              const std::string& allow_origin) {
  WebKitWebView* view = receiving_view(request);
  if (view == nullptr || file.fd < 0) return false;
  GUnixFDList* fds = g_unix_fd_list_new();
  gint handle = g_unix_fd_list_append(fds, file.fd, nullptr);
  if (handle < 0) {
    g_object_unref(fds);
    return false;
  }
  GVariant* parameters = g_variant_new("(sht)", token.c_str(), handle, static_cast<guint64>(file.size));
  trace_start("reply", "handed");
  webkit_web_view_send_message_to_page(view, webkit_user_message_new_with_fd_list(kReplyMessage, parameters, fds),
                                       nullptr, nullptr, nullptr);
  g_object_unref(fds);
  respond(request, 200, kHandoffContentType, std::string(token), {.allow_origin = allow_origin});
  return true;
}

}  // namespace velmorine::platform_gtk
