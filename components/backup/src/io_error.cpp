/*
 * Formats system and custom errors as one-line, debug-style text with a kind name and a quoted
 * message. Both formatters pass their message through debug_quoted, so a quote or line break
 * inside it cannot break the layout.
 */
#include <backup/io_error.hpp>
#include <runtime/trim.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmorine::backup {

std::string_view io_error_kind(int code) {
  // Codes not listed fall to "Uncategorized", though os_error_text still shows their number.
  switch (code) {
    case EPERM:
    case EACCES: return "PermissionDenied";
    case ENOENT: return "NotFound";
    case EINTR: return "Interrupted";
    case E2BIG: return "ArgumentListTooLong";
    // On Linux EWOULDBLOCK has the same value, so a second case for it would not compile.
    case EAGAIN: return "WouldBlock";
    case ENOMEM: return "OutOfMemory";
    case EBUSY: return "ResourceBusy";
    case EEXIST: return "AlreadyExists";
    case EXDEV: return "CrossesDevices";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case EINVAL: return "InvalidInput";
    case ETXTBSY: return "ExecutableFileBusy";
    case EFBIG: return "FileTooLarge";
    case ENOSPC: return "StorageFull";
    case ESPIPE: return "NotSeekable";
    case EROFS: return "ReadOnlyFilesystem";
    case EMLINK: return "TooManyLinks";
    case EPIPE: return "BrokenPipe";
    case EDEADLK: return "Deadlock";
    case ENAMETOOLONG: return "InvalidFilename";
    case ENOSYS: return "Unsupported";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case ELOOP: return "FilesystemLoop";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case ENETDOWN: return "NetworkDown";
    case ENETUNREACH: return "NetworkUnreachable";
    case ECONNABORTED: return "ConnectionAborted";
    case ECONNRESET: return "ConnectionReset";
    case ENOTCONN: return "NotConnected";
    case ECONNREFUSED: return "ConnectionRefused";
    case EHOSTUNREACH: return "HostUnreachable";
    case ETIMEDOUT: return "TimedOut";
    case ESTALE: return "StaleNetworkFileHandle";
    case EDQUOT: return "QuotaExceeded";
    case EINPROGRESS: return "InProgress";
    default: return "Uncategorized";
  }
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up, the parts of UTF-8 sequences, are copied
  // unchanged. As negative chars they would pass the test for being below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string os_error_text(int code) {
  char buf[256];
  // The returned pointer need not point into buf, so only message is read afterwards.
  const char* message = ::strerror_r(code, buf, sizeof buf);  // the GNU form returns the text
  const std::string text(runtime::trim_end(message ? message : "", runtime::kSpaceTabLineBreaks));
  // ENOENT gives Os { code: 2, kind: NotFound, message: "No such file or directory" } in the C
  // locale.
  return "Os { code: " + std::to_string(code) + ", kind: " + std::string(io_error_kind(code)) +
         ", message: " + debug_quoted(text) + " }";
}

// For errors that have no system code. The kind is inserted as it stands, without quotes or
// escaping, so it should be a plain word such as InvalidData.
std::string custom_error_text(std::string_view kind, std::string_view text) {
  return "Custom { kind: " + std::string(kind) + ", error: " + debug_quoted(text) + " }";
}

}  // namespace velmorine::backup
