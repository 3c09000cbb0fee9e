// The content of a key-value `set` given as the path of a local file.
#pragma once

#include <kvdb/error.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <string>

namespace velmorine::kvdb {

// The whole file, read on `blocking_pool` so that a large or slow file holds
// no worker (on the calling task when there is no pool, as in tests). A file
// that cannot be read is Io with the operating system's reason; a step that
// cannot run to its end is Io "background task failed".
awaitable<Result<std::string, KvError>> read_value_file(asio::thread_pool* blocking_pool, std::string path);

}  // namespace velmorine::kvdb
