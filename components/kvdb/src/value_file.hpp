// The content of a key-value `set` given as the path of a local file.
#pragma once

#include <kvdb/error.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <string>

namespace velmorine::kvdb {

// The whole file, read on `blocking_pool` so that a large or slow file holds
// no worker (on the calling task when there is no pool, as in tests). Only a
// regular file of at most `limit` bytes is read, so a device or FIFO named as
// the file neither hangs nor exhausts the process. A file that cannot be read
// is Io with `prefix` and the reason; a step that cannot run to its end is Io
// "background task failed".
awaitable<Result<std::string, KvError>> read_value_file(asio::thread_pool* blocking_pool, std::string path,
                                                        std::size_t limit, std::string prefix = {});

}  // namespace velmorine::kvdb
