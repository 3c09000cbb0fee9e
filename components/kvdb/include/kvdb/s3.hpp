// The S3 backend: buckets as namespaces, object keys page by page, objects
// read (with a preview below 512 KiB), written, deleted and downloaded.
#pragma once

#include <kvdb/backend.hpp>

#include <connection_config/options.hpp>

#include <cstddef>
#include <memory>

namespace velmorine::kvdb {

// Bounds of the listing of all buckets, over all its pages: a service that
// sends a continuation token forever (the same one again, or ever new ones)
// ends with an error instead of holding the browser.
struct S3ListingLimits {
  std::size_t max_pages = 1000;
  std::size_t max_bytes = 64u << 20;  // reply bytes of all pages together
};

// Builds the signed client; sends nothing. An empty endpoint is refused
// with "S3 endpoint URL cannot be empty".
Result<std::shared_ptr<KvBackend>, KvError> s3_backend(connection_config::S3Config config,
                                                       S3ListingLimits listing = {});

}  // namespace velmorine::kvdb
