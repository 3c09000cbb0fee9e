// The console of the backends that read the four-command language: one
// parsed line runs exactly one operation of the same backend.
#pragma once

#include <kvdb/backend.hpp>

namespace velmorine::kvdb {

struct ConsoleStyle {
  // S3 writes carry a content type guessed from the value.
  bool guess_content_type = false;
};

awaitable<Result<CommandOutput, KvError>> run_kv_console(KvBackend& backend, std::string ns, std::string line,
                                                         bool readonly, ConsoleStyle style);

}  // namespace velmorine::kvdb
