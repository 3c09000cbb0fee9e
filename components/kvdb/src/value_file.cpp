/*
 * Reads a value file whole, on a thread pool when there is one and on the calling task otherwise.
 * Both ways run read_whole, so the limit and the error text are the same.
 */
#include "value_file.hpp"

#include <runtime/blocking.hpp>
#include <runtime/files.hpp>

namespace velmorine::kvdb {

namespace {

Result<std::string, KvError> read_whole(const std::string& path, std::size_t limit, const std::string& prefix) {
  auto bytes = runtime::read_regular_file(path, limit);
  if (!bytes) return fail(KvError::io(prefix + bytes.error().text()));
  return std::move(*bytes);
}

}  // namespace

awaitable<Result<std::string, KvError>> read_value_file(asio::thread_pool* blocking_pool, std::string path,
                                                        std::size_t limit, std::string prefix) {
  if (!blocking_pool) co_return read_whole(path, limit, prefix);
  // The step owns its path and prefix, so it needs nothing of this coroutine's while another
  // thread runs it.
  auto step = [path = std::move(path), limit, prefix = std::move(prefix)] { return read_whole(path, limit, prefix); };
  auto read = co_await runtime::run_blocking(*blocking_pool, std::move(step));
  // This failure is the step's own; a failed file read is inside *read and keeps its text.
  if (!read) co_return fail(KvError::io("background task failed"));
  co_return std::move(*read);
}

}  // namespace velmorine::kvdb
