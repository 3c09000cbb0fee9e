// The pages' HTTP client as shell operations:
//   "shell:http_fetch"           {method, url, headers: [[name, value]], body?: base64 | null,
//                                 connectTimeout?: ms, maxRedirections?: n}   -> rid
//   "shell:http_fetch_send"      {rid} -> {status, statusText, url, headers: [[name, value]], rid}
//   "shell:http_fetch_read_body" {rid} -> bytes: the next chunk, then one byte, 1 at the end and 0 before
//   "shell:http_fetch_cancel"    {rid} -> null (abort, in any state)
//   "shell:http_fetch_cancel_body" {rid} -> null (stop reading a body)
// Header values cross as text whose characters are the header's octets
// (U+0000..U+00FF), as a browser's Headers hold them.
#pragma once

#include <http_fetch/engine.hpp>
#include <platform/page_operations.hpp>

#include <memory>

namespace velmorine::http_fetch {

// Registers the operations over `engine` on one shell's page operations. The
// owner of the engine shuts it down before the process is torn down (see
// Engine::Pending::abandon).
void install_page_operations(platform::PageOperations& operations, std::shared_ptr<Engine> engine);

}  // namespace velmorine::http_fetch
