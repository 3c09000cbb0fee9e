// Cloudflare D1, Workers Analytics Engine, R2 SQL, Cloudflare Workers KV,
// Redis and S3 options under every road.
#include <gtest/gtest.h>

#include "support/fragments.hpp"
#include "support/roads.hpp"

using conncfg_test::OptionsCase;

// The five text members of an S3 record, without braces and without the two flags, so that a case
// can add either. It serves as input and as expected output alike, because an empty text is
// written back as "" and not as null. The keys must therefore stay in declaration order. Wrapped
// in braces alone it fails on `list_all_buckets`, the first member that the fragment leaves out.
#define S3_ALL R"("access_key":"","secret_key":"","endpoint":"","region":"","default_bucket":"")"
// The written form of a Redis record with its five optional parts absent: each is still written,
// as null, which makes seven keys to match the seven elements of the array form. A case that
// leaves port out and one that gives it as null share this text, since both read as no port. The
// TLS part is spliced in by literal concatenation, and the case with a proxy spells out its own
// text because its last key is not null.
#define REDIS_W \
  R"({"host":null,"port":null,"username":null,"password":null,"readonly":false,"tls":)" REDIS_TLS_W R"(,"proxy":null})"

namespace {

// A row expects either a written form or an error; "r2 array of five" needs three messages because
// the roads word a surplus element differently. An object may omit an optional key, but an array
// must fill every place: D1 takes five elements with a null fourth and rejects four. Elements are
// checked as they come, so a boolean in fourth place is reported before the short length. Missing
// fields are named in declaration order, so {"readonly":true} complains of account_id. Unknown
// keys are skipped, and a key in other capitals counts as unknown.
const OptionsCase cloud_kv_cases[] = {
    // CloudflareD1Config.
    {.name = "d1 without api_origin", .kind = "Cloudflare D1",
     .options = R"({"account_id":"a","database_id":"d","api_token":"t","readonly":false})",
     .written = R"({"account_id":"a","database_id":"d","api_token":"t","api_origin":null,"readonly":false})"},
    {.name = "d1 empty api_origin", .kind = "Cloudflare D1",
     .options = R"({"account_id":"","database_id":"","api_token":"","api_origin":"","readonly":true})",
     .written = R"({"account_id":"","database_id":"","api_token":"","api_origin":"","readonly":true})"},
    {.name = "d1 api_origin twice", .kind = "Cloudflare D1",
     .options = R"({"api_origin":null,"api_origin":"x"})", .expect = "duplicate field `api_origin`",
     .stored_held_back = "duplicate field `api_origin`"},
    {.name = "d1 array of five", .kind = "Cloudflare D1", .options = R"(["a","d","t",null,false])",
     .written = R"({"account_id":"a","database_id":"d","api_token":"t","api_origin":null,"readonly":false})"},
    {.name = "d1 array of four", .kind = "Cloudflare D1", .options = R"(["a","d","t",null])",
     .expect = "invalid length 4, expected struct CloudflareD1Config with 5 elements"},
    {.name = "d1 array with flag in fourth place", .kind = "Cloudflare D1", .options = R"(["a","d","t",false])",
     .expect = "invalid type: boolean `false`, expected a string"},
    {.name = "d1 options as text", .kind = "Cloudflare D1", .options = R"("x")",
     .expect = "invalid type: string \"x\", expected struct CloudflareD1Config"},
    // WorkersAnalyticsEngineConfig.
    {.name = "wae needs readonly", .kind = "Workers Analytics Engine",
     .options = R"({"account_id":"a","api_token":"t","database_id":"x","bucket_name":"y"})",
     .expect = "missing field `readonly`"},
    {.name = "wae reports account_id first", .kind = "Workers Analytics Engine", .options = R"({"readonly":true})",
     .expect = "missing field `account_id`"},
    {.name = "wae array with null flag", .kind = "Workers Analytics Engine", .options = R"(["a","t",null])",
     .expect = "invalid type: null, expected a boolean"},
    {.name = "wae Readonly in capitals", .kind = "Workers Analytics Engine",
     .options = R"({"account_id":"a","api_token":"t","Readonly":true})", .expect = "missing field `readonly`"},
    // R2SqlConfig.
    {.name = "r2 array of three", .kind = "R2 SQL", .options = R"(["a","b","t"])",
     .expect = "invalid length 3, expected struct R2SqlConfig with 4 elements"},
    {.name = "r2 array of four", .kind = "R2 SQL", .options = R"(["a","b","t",false])",
     .written = R"({"account_id":"a","bucket_name":"b","api_token":"t","readonly":false})"},
    {.name = "r2 array of five", .kind = "R2 SQL", .options = R"(["a","b","t",false,null])",
     .text = "trailing characters",
     .argument_array = "invalid length 5, expected fewer elements in array",
     .held_back = "invalid length 5, expected 4 elements in sequence"},
    {.name = "r2 account_id as number", .kind = "R2 SQL", .options = R"({"account_id":1})",
     .expect = "invalid type: integer `1`, expected a string"},
    {.name = "r2 options null", .kind = "R2 SQL", .options = "null",
     .expect = "invalid type: null, expected struct R2SqlConfig"},
    // CloudflareKvConfig.
    {.name = "kv without default_namespace", .kind = "Cloudflare Workers KV",
     .options = R"({"account_id":"a","api_token":"t","readonly":false})",
     .expect = "missing field `default_namespace`"},
    {.name = "kv empty default_namespace", .kind = "Cloudflare Workers KV",
     .options = R"({"account_id":"a","api_token":"t","default_namespace":"","readonly":false,"host":1})",
     .written = R"({"account_id":"a","api_token":"t","default_namespace":"","readonly":false})"},
    {.name = "kv array of three", .kind = "Cloudflare Workers KV", .options = R"(["a","t","n"])",
     .expect = "invalid length 3, expected struct CloudflareKvConfig with 4 elements"},
    // RedisConfig.
    {.name = "redis readonly and tls only", .kind = "Redis", .options = R"({"readonly":false,"tls":)" REDIS_TLS "}",
     .written = REDIS_W},
    {.name = "redis needs tls", .kind = "Redis", .options = R"({"host":"h","readonly":false})",
     .expect = "missing field `tls`"},
    {.name = "redis needs readonly first", .kind = "Redis", .options = R"({"tls":)" REDIS_TLS "}",
     .expect = "missing field `readonly`"},
    {.name = "redis port with fraction", .kind = "Redis", .options = R"({"port":6379.5})",
     .expect = "invalid type: floating point `6379.5`, expected u16"},
    {.name = "redis port 70000", .kind = "Redis", .options = R"({"port":70000})",
     .expect = "invalid value: integer `70000`, expected u16"},
    {.name = "redis port null", .kind = "Redis", .options = R"({"port":null,"readonly":false,"tls":)" REDIS_TLS "}",
     .written = REDIS_W},
    {.name = "redis array of six", .kind = "Redis", .options = R"([null,null,null,null,false,)" REDIS_TLS "]",
     .expect = "invalid length 6, expected struct RedisConfig with 7 elements"},
    {.name = "redis with proxy", .kind = "Redis",
     .options = R"({"readonly":false,"tls":)" REDIS_TLS R"(,"proxy":)" AGENT_PROXY "}",
     .written = R"({"host":null,"port":null,"username":null,"password":null,"readonly":false,"tls":)" REDIS_TLS_W
                R"(,"proxy":)" AGENT_PROXY_W "}"},
    // S3Config.
    {.name = "s3 empty texts", .kind = "S3", .options = "{" S3_ALL R"(,"list_all_buckets":true,"readonly":false})",
     .written = "{" S3_ALL R"(,"list_all_buckets":true,"readonly":false})"},
    {.name = "s3 without endpoint", .kind = "S3", .options = R"({"access_key":"a","secret_key":"s"})",
     .expect = "missing field `endpoint`"},
    {.name = "s3 empty object", .kind = "S3", .options = "{}", .expect = "missing field `access_key`"},
    {.name = "s3 lacks both flags", .kind = "S3", .options = "{" S3_ALL "}",
     .expect = "missing field `list_all_buckets`"},
    {.name = "s3 region null", .kind = "S3", .options = R"({"region":null})",
     .expect = "invalid type: null, expected a string"},
    {.name = "s3 list_all_buckets as 1", .kind = "S3", .options = R"({"list_all_buckets":1})",
     .expect = "invalid type: integer `1`, expected a boolean"},
    {.name = "s3 first bad value in key order", .kind = "S3", .options = R"({"access_key":1,"readonly":"x"})",
     .expect = "invalid type: integer `1`, expected a string"},
    {.name = "s3 options false", .kind = "S3", .options = "false",
     .expect = "invalid type: boolean `false`, expected struct S3Config"},
};

}  // namespace

// One test takes the whole table, so a new row needs no test of its own. Rows for a bad value can
// stay short, because it is reported before any missing field: {"port":70000} fails on the number,
// which is above the u16 limit of 65535, though readonly and tls are absent too. Null is accepted
// only for optional parts, as with the Redis port; the S3 region and the Workers Analytics Engine
// flag refuse it. Numbers do not stand in for flags either, so list_all_buckets given as 1 is an
// error.
TEST(CloudAndKeyValueOptions, EveryRoad) { EXPECT_CASES(cloud_kv_cases); }
