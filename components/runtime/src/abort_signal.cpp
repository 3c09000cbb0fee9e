/*
 * Shuts the held socket down in both directions under the fence's mutex.
 */
#include <runtime/abort_signal.hpp>

#include <sys/socket.h>

namespace velmorine::runtime {

void SocketFence::shut_down() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace velmorine::runtime
