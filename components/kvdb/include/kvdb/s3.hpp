// The S3 backend: buckets as namespaces, object keys page by page, objects
// read (with a preview below 512 KiB), written, deleted and downloaded.
#pragma once

#include <kvdb/backend.hpp>

#include <connection_config/options.hpp>

#include <memory>

namespace velmorine::kvdb {

// Builds the signed client; sends nothing. An empty endpoint is refused
// with "S3 endpoint URL cannot be empty".
Result<std::shared_ptr<KvBackend>, KvError> s3_backend(connection_config::S3Config config);

}  // namespace velmorine::kvdb
