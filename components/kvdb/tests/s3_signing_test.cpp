// Our Signature Version 4 against the worked example of AWS's S3 documentation
// (GET Object with a Range header, examplebucket, 24 May 2013), and the time
// forms of S3 response headers.
#include "s3_signing.hpp"
#include "s3_time.hpp"

#include <gtest/gtest.h>

using namespace velmorine::kvdb::s3;

namespace {

SigningRequest documented_get_object() {
  SigningRequest r;
  r.method = "GET";
  r.path = "/test.txt";
  r.amz_date = "20130524T000000Z";
  r.payload_hash = sha256_hex("");
  r.headers = {{"Host", "examplebucket.s3.amazonaws.com"},
               {"Range", "bytes=0-9"},
               {"x-amz-content-sha256", r.payload_hash},
               {"x-amz-date", r.amz_date}};
  return r;
}

const Credentials documented{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1"};

TEST(S3Signing, KnownAnswerFromTheDocumentation) {
  SigningRequest r = documented_get_object();
  EXPECT_EQ(r.payload_hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(canonical_request(r),
            "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
            "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
            "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(string_to_sign(r, "us-east-1"),
            "AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
            "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
  const std::string auth = authorization(r, documented);
  EXPECT_EQ(auth,
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,"
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
  EXPECT_EQ(auth.find(documented.secret_key), std::string::npos);
}

TEST(S3Signing, QueryAndPathEncoding) {
  EXPECT_EQ(canonical_query({{"prefix", "J"}, {"max-keys", "2"}}), "max-keys=2&prefix=J");
  EXPECT_EQ(canonical_query({{"list-type", "2"}, {"prefix", "a b/c+d"}, {"continuation-token", "x=="}}),
            "continuation-token=x%3D%3D&list-type=2&prefix=a%20b%2Fc%2Bd");
  EXPECT_EQ(uri_encode("dir/a b~é", true), "dir/a%20b~%C3%A9");
  EXPECT_EQ(uri_encode("dir/a", false), "dir%2Fa");
}

TEST(S3HeaderTimes, WrittenInRfc3339) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Wed, 01 May 2024 08:30:00 GMT", "2024-05-01T08:30:00Z"},
      {"2024-05-01T08:30:00.250Z", "2024-05-01T08:30:00.25Z"},
      {"2024-05-01T08:30:00.000000900Z", "2024-05-01T08:30:00Z"},
      {"2024-05-01T08:30:00.123456789Z", "2024-05-01T08:30:00.123456Z"},
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
  };
  for (const auto& [in, want] : cases) {
    auto t = parse_header_time(in);
    ASSERT_TRUE(t) << in;
    EXPECT_EQ(rfc3339_text(*t), want) << in;
  }
  EXPECT_FALSE(parse_header_time("yesterday"));
  EXPECT_EQ(rfc3339_text(Instant{-62135596801, 500000000}), "-62135596801.5");
  EXPECT_EQ(rfc3339_text(Instant{253402300800, 0}), "253402300800");
}

}  // namespace
