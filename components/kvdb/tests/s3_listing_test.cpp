// The listing of all buckets against services that never stop paging: the
// same continuation token again, ever new tokens, or pages that together
// grow past the listing's byte bound. Each ends with its own error at its
// bound, counted in requests.
#include "support/run.hpp"

#include <kvdb/s3.hpp>

#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::kvdb;
using kvdb::testing::run;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

namespace {

connection_config::S3Config listing_config(std::string endpoint) {
  return {"AKID", "s3-secret-key", std::move(endpoint), "us-east-1", "bucket", true, false};
}

ScriptedReply bucket_page(const std::string& name, std::optional<std::string> token) {
  std::string xml = "<?xml version=\"1.0\"?><ListAllMyBucketsResult><Buckets><Bucket><Name>" + name +
                    "</Name></Bucket></Buckets>";
  if (token) xml += "<ContinuationToken>" + *token + "</ContinuationToken>";
  xml += "</ListAllMyBucketsResult>";
  return {.headers = {{"Content-Type", "application/xml"}}, .body = xml};
}

TEST(S3BucketListing, EndlessListingsStopAtTheirBound) {
  std::vector<ScriptedReply> same_token(50, bucket_page("b", "again"));
  std::vector<ScriptedReply> new_tokens;
  for (int i = 0; i < 50; ++i) new_tokens.push_back(bucket_page("b" + std::to_string(i), "t" + std::to_string(i)));
  const std::size_t page_bytes = new_tokens[0].body.size();
  struct Case {
    std::string name;
    std::vector<ScriptedReply> script;
    S3ListingLimits limits;
    std::string error;  // empty: the listing succeeds
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"two pages", {bucket_page("a", "t1"), bucket_page("bucket", std::nullopt)}, {}, "", 2},
      {"the same token again", same_token, {}, "Error: The bucket list repeats a continuation token", 2},
      {"new tokens past the page bound", new_tokens, {.max_pages = 5, .max_bytes = 1 << 20},
       "Error: The bucket list has more than 5 pages", 5},
      {"new tokens past the byte bound", new_tokens, {.max_pages = 1000, .max_bytes = 3 * page_bytes + 1},
       "Error: The bucket list is larger than " + std::to_string(3 * page_bytes + 1) + " bytes", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server(c.script);
    auto backend = s3_backend(listing_config(server.base()), c.limits);
    ASSERT_TRUE(backend);
    auto spaces = run((*backend)->namespaces());
    if (c.error.empty()) {
      ASSERT_TRUE(spaces) << spaces.error().message();
      ASSERT_EQ(spaces->size(), 2u);
      EXPECT_EQ((*spaces)[0].id, "bucket");  // the default bucket comes first
    } else {
      ASSERT_FALSE(spaces);
      EXPECT_EQ(spaces.error().message(), c.error);
    }
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

}  // namespace
