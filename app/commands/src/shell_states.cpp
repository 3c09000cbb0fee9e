/*
 * Reads and changes the search text under its mutex, and decodes the update flag from one byte.
 */
#include <app_commands/shell_states.hpp>

namespace velmorine::app_commands {

std::string ConnectionsSearch::get() const {
  std::lock_guard lock(mutex_);
  return poisoned_ ? std::string() : text_;
}

void ConnectionsSearch::set(std::string text) {
  std::lock_guard lock(mutex_);
  if (!poisoned_) text_ = std::move(text);
}

// Nothing here undoes this: from now on get returns an empty text and set drops its argument.
void ConnectionsSearch::poison() {
  std::lock_guard lock(mutex_);
  poisoned_ = true;
}

std::optional<bool> AppCheckUpdate::get() const {
  switch (byte_.load()) {
    case 1: return true;
    case 2: return false;
    default: return std::nullopt;
  }
}

}  // namespace velmorine::app_commands
