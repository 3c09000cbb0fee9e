/*
 * Looks up a request's command and either runs it directly or starts it with the executor, as the
 * entry's mode says; the result tells whether the command was known.
 */
#include <ipc/invoke_handler.hpp>

namespace velmorine::ipc {

InvokeHandler::InvokeHandler(std::shared_ptr<const CommandTable> table, asio::any_io_executor async_executor)
    : table_(std::move(table)), async_executor_(std::move(async_executor)) {}

bool InvokeHandler::handle(InvokeRequest& request) {
  const CommandEntry* entry = table_->find(request.command);
  if (entry == nullptr) return false;  // `request` stays intact for the shell
  // The request is moved from here on, so the lookup has to come first.
  Invocation inv(std::move(request));
  if (entry->mode == CommandMode::Sync) entry->run_sync(std::move(inv));
  else entry->start_async(async_executor_, std::move(inv));
  return true;
}

std::string command_not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace velmorine::ipc
