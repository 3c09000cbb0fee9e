/*
 * Serves S3 as a key-value backend, with buckets as the name spaces and object keys as the keys.
 * s3_backend checks the endpoint, builds the signing client and puts it into one S3Backend
 * together with the stored configuration and the listing limits. Operations on an object refuse a
 * key held as bytes, the writing ones refuse a read-only configuration first, and then they await
 * the client and turn its S3Failure into a KvError. The header helpers shape what get reports and
 * vet what set sends. A key listing keeps no place between calls: the caller hands back the cursor
 * it was given.
 */
#include <kvdb/encodings.hpp>
#include <kvdb/s3.hpp>

#include "kv_console.hpp"
#include "s3_client.hpp"
#include "s3_metadata.hpp"
#include "s3_time.hpp"

#include <http/headers.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/files.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

namespace velmorine::kvdb {
namespace {

using s3::S3Failure;

// Objects below this size come with their content in `get`.
constexpr std::int64_t preview_limit = 524288;
// `get_content` holds the whole object in memory; past this, download it.
constexpr std::size_t content_limit = 256u << 20;

// Maps a failed read of an object. The order matters: a missing key gets its own error kind, then
// come the two failures that have a fixed text, and the rest goes to the general "Status: ...,
// Source: ..." form.
KvError object_error(const S3Failure& f) {
  if (f.code == "NoSuchKey") return KvError::key_not_found();
  // content_limit is 256 << 20, so the text names 268435456 bytes.
  if (f.too_large)
    return KvError::message("Failed to get content: the object is larger than " + std::to_string(content_limit) +
                            " bytes; download it instead");
  // The text is fixed here, so the classified cause is the one trace of what broke the transfer.
  if (f.body_stream) {
    KvError e = KvError::message("Failed to get content: streaming error");
    e.classified = f.cause;
    return e;
  }
  return s3::failure_error(f);
}

// A header name is a token; a value holds no control character (no line
// break can start a header of its own).
bool header_name_ok(std::string_view n) {
  // The name vetted is the part after "x-amz-meta-", so an empty one is refused here even though
  // the full header name would still be a token.
  if (n.empty()) return false;
  // The loop variable is unsigned because std::isalnum is undefined for the negative values a
  // plain char may give from 0x80 up.
  for (unsigned char c : n)
    if (!(std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c))) return false;
  return true;
}
bool s3_header_value_ok(std::string_view v) {
  // Tab and bytes from 0x80 up pass, so UTF-8 text is accepted. With a signed char the byte 0xC3
  // would be -61, fall below 0x20 and be refused.
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

std::string s3_random_suffix() {
  std::random_device rd;
  // Two 32-bit numbers of eight hex digits each, and the closing null: 8 + 8 + 1 = 17.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  return buf;
}

std::optional<std::string> header(const http::HeaderMap& h, std::string_view name) {
  if (const std::string* v = h.first(name)) return *v;
  return std::nullopt;
}

template <class I>
std::optional<I> parse_int(const std::string& text) {
  I v{};
  // std::from_chars skips no blanks and takes no plus sign. The end pointer must reach the end of
  // the text, so "12x" gives nullopt, as does a number too large for I.
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

template <class I>
std::optional<std::string> decimal(const http::HeaderMap& h, std::string_view name) {
  auto v = header(h, name);
  if (!v) return std::nullopt;
  // A number is written back in plain form, "007" as "7". One that does not parse is passed on as
  // received, so 3000000000 read as int32 is kept as text and not lost.
  if (auto n = parse_int<I>(*v)) return std::to_string(*n);
  return v;
}

std::optional<std::string> flag(const http::HeaderMap& h, std::string_view name) {
  auto v = header(h, name);
  if (!v) return std::nullopt;
  std::string l = runtime::ascii_lowercase(*v);
  // "True" becomes "true"; a value that is neither word is returned with its own spelling.
  if (l == "true" || l == "false") return l;
  return v;
}

std::optional<std::string> date_time(const http::HeaderMap& h, std::string_view name) {
  auto v = header(h, name);
  if (!v) return std::nullopt;
  // A time that cannot be parsed stays in the server's wording.
  if (auto t = s3::parse_header_time(*v)) return s3::rfc3339_text(*t);
  return v;
}

// The keys of the map are the same for every object: a header the reply lacks is entered as
// nullopt, not left out. Numbers, flags and times are normalised where they parse, and the rest is
// copied as received.
std::map<std::string, std::optional<std::string>> raw_fields(const http::HeaderMap& h) {
  std::map<std::string, std::optional<std::string>> raw;
  auto as_received = [&](const char* key, std::string_view name) { raw[key] = header(h, name); };
  as_received("accept_ranges", "accept-ranges");
  raw["bucket_key_enabled"] = flag(h, "x-amz-server-side-encryption-bucket-key-enabled");
  as_received("cache_control", "Cache-Control");
  as_received("checksum_crc32", "x-amz-checksum-crc32");
  as_received("checksum_crc32_c", "x-amz-checksum-crc32c");
  as_received("checksum_crc64_nvme", "x-amz-checksum-crc64nvme");
  as_received("checksum_sha1", "x-amz-checksum-sha1");
  as_received("checksum_sha256", "x-amz-checksum-sha256");
  as_received("checksum_type", "x-amz-checksum-type");
  as_received("content_disposition", "Content-Disposition");
  as_received("content_encoding", "Content-Encoding");
  as_received("content_language", "Content-Language");
  raw["content_length"] = decimal<std::int64_t>(h, "Content-Length");
  as_received("content_range", "Content-Range");
  as_received("content_type", "Content-Type");
  raw["delete_marker"] = flag(h, "x-amz-delete-marker");
  as_received("e_tag", "ETag");
  as_received("expiration", "x-amz-expiration");
  as_received("expires_string", "Expires");
  raw["last_modified"] = date_time(h, "Last-Modified");
  raw["missing_meta"] = decimal<std::int32_t>(h, "x-amz-missing-meta");
  as_received("object_lock_legal_hold_status", "x-amz-object-lock-legal-hold");
  as_received("object_lock_mode", "x-amz-object-lock-mode");
  raw["object_lock_retain_until_date"] = date_time(h, "x-amz-object-lock-retain-until-date");
  raw["parts_count"] = decimal<std::int32_t>(h, "x-amz-mp-parts-count");
  as_received("replication_status", "x-amz-replication-status");
  as_received("request_charged", "x-amz-request-charged");
  as_received("restore", "x-amz-restore");
  as_received("server_side_encryption", "x-amz-server-side-encryption");
  as_received("sse_customer_algorithm", "x-amz-server-side-encryption-customer-algorithm");
  as_received("sse_customer_key_md5", "x-amz-server-side-encryption-customer-key-MD5");
  as_received("ssekms_key_id", "x-amz-server-side-encryption-aws-kms-key-id");
  as_received("storage_class", "x-amz-storage-class");
  raw["tag_count"] = decimal<std::int32_t>(h, "x-amz-tagging-count");
  as_received("version_id", "x-amz-version-id");
  as_received("website_redirect_location", "x-amz-website-redirect-location");
  return raw;
}

std::map<std::string, std::string> user_metadata(const http::HeaderMap& h) {
  constexpr std::string_view prefix = "x-amz-meta-";
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : h) {
    // The prefix is compared as a header name, without regard to case, while the rest of the name
    // keeps its case: "X-Amz-Meta-Color" is stored as "Color".
    if (name.size() < prefix.size() || !http::same_header_name(name.substr(0, prefix.size()), prefix)) continue;
    // emplace keeps the first value when a name comes twice. Decoding is the counterpart of
    // encode_metadata_value, which put_object applies on the way out.
    out.emplace(name.substr(prefix.size()), s3::decode_metadata_value(value));
  }
  return out;
}

GenericValue text_or_bytes(std::string bytes) {
  if (is_valid_utf8(bytes)) return GenericValue(std::move(bytes));
  return GenericValue(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

class S3Backend final : public KvBackend {
 public:
  S3Backend(connection_config::S3Config config, s3::Client client, S3ListingLimits listing)
      : config_(std::move(config)), client_(std::move(client)), listing_(listing) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::S3; }
  void end_with(const std::shared_ptr<runtime::AbortSignal>& abort) override { client_.end_with(abort); }
  // The access key and the secret key are left out of this text.
  std::string debug_text() const override {
    return "S3 { endpoint: \"" + config_.endpoint + "\", region: \"" + config_.region + "\", default_bucket: \"" +
           config_.default_bucket + "\", list_all_buckets: " + (config_.list_all_buckets ? "true" : "false") + " }";
  }

  awaitable<Result<std::vector<NameSpace>, KvError>> namespaces() override;
  awaitable<Result<KeysResult, KvError>> keys(std::string ns, std::optional<Cursor> cursor, std::uint64_t limit,
                                              std::optional<std::string> search) override;
  awaitable<Result<KvInput, KvError>> get(std::string ns, Key key) override;
  awaitable<Result<GenericValue, KvError>> get_content(std::string ns, Key key) override;
  awaitable<Result<void, KvError>> download_content(std::string ns, Key key, std::string path) override;
  awaitable<Result<void, KvError>> set(std::string ns, Key key, KvSetInput value) override;
  awaitable<Result<void, KvError>> remove(std::string ns, Key key) override;
  awaitable<Result<CommandOutput, KvError>> run_command(std::string ns, std::string command,
                                                        bool readonly) override {
    // The two settings are joined by "or", so a caller can tighten the stored read-only setting
    // but not lift it.
    return run_kv_console(*this, std::move(ns), std::move(command), readonly || config_.readonly,
                          ConsoleStyle{true});
  }

 private:
  connection_config::S3Config config_;
  s3::Client client_;
  // Bounds for namespaces(): how many pages it asks for and how many reply bytes it reads over all
  // of them.
  S3ListingLimits listing_;
};

awaitable<Result<std::vector<NameSpace>, KvError>> S3Backend::namespaces() {
  // The answer when listing all buckets is off, and also when the service lists none.
  std::vector<NameSpace> alone{NameSpace{config_.default_bucket, std::nullopt}};
  if (!config_.list_all_buckets) co_return alone;
  std::vector<NameSpace> all;
  std::optional<std::string> token;
  std::set<std::string> tokens_seen;  // bounded with the bytes: every token came in a reply
  std::size_t bytes = 0;
  for (std::size_t pages = 0;; ++pages) {
    // Checked before the request. With max_pages 3, three pages are fetched, and a token on the
    // third makes the listing fail instead of returning a part of it.
    if (pages == listing_.max_pages)
      co_return fail(KvError::message("The bucket list has more than " + std::to_string(listing_.max_pages) +
                                      " pages"));
    // Each request may use only what the earlier ones left: with max_bytes 1000 and a first reply
    // of 600, the second is limited to 400. The subtraction cannot wrap, because bytes never
    // exceeds max_bytes.
    const std::size_t left = listing_.max_bytes - bytes;
    const KvError too_large =
        KvError::message("The bucket list is larger than " + std::to_string(listing_.max_bytes) + " bytes");
    // A limit of zero would be none: a listing that used all of it asks for nothing more.
    if (left == 0) co_return fail(too_large);
    auto page = co_await client_.list_buckets(std::move(token), left);
    if (!page && page.error().too_large) co_return fail(too_large);
    if (!page) co_return fail(s3::failure_error(page.error()));
    // The cap at left is what keeps bytes within max_bytes, and so the unsigned subtraction of the
    // next round valid.
    bytes += std::min(page->reply_bytes, left);
    for (auto& name : page->names) {
      if (!name) co_return fail(KvError::message("Bucket name should not be empty"));
      all.push_back(NameSpace{std::move(*name), std::nullopt});
    }
    // The old token was moved into the request, so it must be assigned anew before the test that
    // ends the loop.
    token = std::move(page->continuation);
    if (!token) break;
    // A server that hands out a token twice would lead round the same pages, adding their buckets
    // again until a limit stopped it.
    if (!tokens_seen.insert(*token).second)
      co_return fail(KvError::message("The bucket list repeats a continuation token"));
  }
  if (all.empty()) co_return alone;
  auto it = std::find_if(all.begin(), all.end(), [&](const NameSpace& n) { return n.id == config_.default_bucket; });
  // Brings the default bucket to the front and keeps the order of the others: a, b, default, c
  // becomes default, a, b, c. A default bucket the service did not list is not added.
  if (it != all.end() && it != all.begin()) std::rotate(all.begin(), it, it + 1);
  co_return all;
}

awaitable<Result<KeysResult, KvError>> S3Backend::keys(std::string ns, std::optional<Cursor> cursor,
                                                       std::uint64_t limit, std::optional<std::string> search) {
  // Only the text alternative of a cursor, index 1, can hold a continuation token; the other one
  // is refused before a request is made.
  if (cursor && cursor->index() == 0) co_return fail(KvError::invalid_cursor("String"));
  std::optional<std::string> token;
  if (cursor) token = std::move(std::get<1>(*cursor));
  // The search text goes out as a key prefix, so it matches only the start of a key.
  auto page = co_await client_.list_objects(std::move(ns), std::move(search), std::move(token),
                                            static_cast<std::int32_t>(static_cast<std::uint32_t>(limit)));
  if (!page) co_return fail(s3::failure_error(page.error()));
  KeysResult out;
  out.keys.reserve(page->keys.size());
  for (auto& k : page->keys) {
    // An entry without a Key element fails the whole page, so the caller never gets a list with a
    // gap in it.
    if (!k) co_return fail(KvError::message("Key should not be empty"));
    out.keys.push_back(Key::string(std::move(*k)));
  }
  // Without a next token the cursor stays unset, which tells the caller that the listing is
  // complete.
  if (page->next_continuation) out.cursor = Cursor(std::move(*page->next_continuation));
  co_return out;
}

awaitable<Result<KvInput, KvError>> S3Backend::get(std::string ns, Key key) {
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  s3::BodyMode mode;
  // One below the limit, 524287, to agree with the "<" test on the length further down: an object
  // of exactly 524288 bytes comes without content.
  mode.keep_up_to = static_cast<std::size_t>(preview_limit - 1);
  auto reply = co_await client_.get_object(std::move(ns), key.text(), mode);
  if (!reply) co_return fail(object_error(reply.error()));
  const http::HeaderMap& h = reply->headers;
  S3Data data;
  // A length that is missing or does not parse stays unset, and then no content is given either.
  if (auto cl = header(h, "Content-Length")) data.content_length = parse_int<std::int64_t>(*cl);
  data.content_type = header(h, "Content-Type");
  data.metadata = user_metadata(h);
  data.raw = raw_fields(h);
  // The content is filled in only if the length is known, below the limit, and the client kept the
  // body. The metadata is returned in each case, so a large object can still be described.
  KvInput out;
  if (data.content_length && *data.content_length < preview_limit && !reply->body_dropped)
    out.value = text_or_bytes(std::move(reply->body));
  out.s3 = std::move(data);
  co_return out;
}

awaitable<Result<GenericValue, KvError>> S3Backend::get_content(std::string ns, Key key) {
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  s3::BodyMode mode;
  // Replaces the client's general limit for this one request.
  mode.limit = content_limit;
  auto reply = co_await client_.get_object(std::move(ns), key.text(), mode);
  if (!reply) co_return fail(object_error(reply.error()));
  co_return text_or_bytes(std::move(reply->body));
}

// The object arrives in a temporary file beside the target, which replaces
// the target only once the whole body (as long as its Content-Length says)
// is on disk; a failed download removes it and leaves the target as it was.
awaitable<Result<void, KvError>> S3Backend::download_content(std::string ns, Key key, std::string path) {
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  // The temporary file lies in the target's directory because std::rename cannot cross file
  // systems. The random suffix keeps two downloads to the same path from writing into one file.
  const std::string temp = path + ".partial-" + s3_random_suffix();
  s3::BodyMode mode;
  mode.save_to = temp;
  auto reply = co_await client_.get_object(std::move(ns), key.text(), mode);
  if (!reply) {
    // Part of the body may already be on disk. If the failure came before the file was made, the
    // remove fails and its result is ignored.
    std::remove(temp.c_str());
    const S3Failure& f = reply.error();
    if (f.code == "NoSuchKey") co_return fail(KvError::key_not_found());
    // Local file trouble and a body that broke off are both reported as I/O errors, with the text
    // of the last cause.
    if (f.file_error || f.body_stream) {
      KvError e = KvError::io(f.io_text);
      e.classified = f.cause;
      co_return fail(std::move(e));
    }
    co_return fail(s3::failure_error(f));
  }
  // A reply without a Content-Length has nothing to compare with and is accepted at the size that
  // was saved.
  if (auto cl = header(reply->headers, "Content-Length")) {
    auto expected = parse_int<std::uint64_t>(*cl);
    // A length that does not parse is treated like a wrong one. If 100 bytes were announced and 60
    // saved, the text reads "60 of 100 bytes".
    if (!expected || *expected != reply->saved_bytes) {
      std::remove(temp.c_str());
      KvError e = KvError::io("the object arrived cut short: " + std::to_string(reply->saved_bytes) + " of " + *cl +
                              " bytes");
      e.classified = runtime::FailureCause::LostConnection;
      co_return fail(std::move(e));
    }
  }
  // Private to the user, or as tight as the file it replaces.
  (void)::chmod(temp.c_str(), runtime::mode_for_writing(path, 0600));
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    // Read before the remove below, which can change errno.
    std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    co_return fail(KvError::io(why));
  }
  co_return Result<void, KvError>{};
}

// The read-only setting of the stored configuration is enforced here too,
// so no command (kv_set, kv_delete, the console) writes past it.
awaitable<Result<void, KvError>> S3Backend::set(std::string ns, Key key, KvSetInput input) {
  if (config_.readonly) co_return fail(KvError::read_only());
  s3::PutBody body;
  // Index 1 of the input is the path of a file to upload; index 0 is a value held in memory.
  if (input.value.index() == 1) {
    // Streamed from the file while the request is sent, so only a regular
    // file will do: a FIFO would stall the transfer and a device never end.
    auto size = runtime::regular_file_size(std::get<1>(input.value));
    if (!size) {
      const bool other = size.error().kind == runtime::FileError::Kind::NotRegular;
      co_return fail(KvError::message(std::string("Read file failed: ") + (other ? "not a regular file" : "IO error")));
    }
    body.file = std::move(std::get<1>(input.value));
  } else {
    GenericValue& g = std::get<0>(input.value);
    // Index 2 is a Redis value, which has no form as an object body; text and bytes are sent as
    // they are.
    if (g.index() == 2) co_return fail(KvError::mismatch("Bytes|String", "Redis Value"));
    if (g.index() == 0) body.bytes = std::move(std::get<0>(g));
    else body.bytes.assign(std::get<1>(g).begin(), std::get<1>(g).end());
  }
  // Both stay unset when the caller gives no S3 data. A PUT replaces the object whole, so metadata
  // it had before is not carried over.
  std::optional<std::string> content_type;
  std::optional<std::map<std::string, std::string>> metadata;
  if (input.s3) {
    content_type = std::move(input.s3->content_type);
    metadata = std::move(input.s3->metadata);
  }
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  // These values become request headers, so they are checked before anything is sent.
  if (content_type && !s3_header_value_ok(*content_type))
    co_return fail(KvError::message("The content type cannot hold control characters"));
  if (metadata)
    for (const auto& [name, value] : *metadata)
      if (!header_name_ok(name) || !s3_header_value_ok(value))
        co_return fail(KvError::message("Invalid metadata entry: " + name));
  auto done = co_await client_.put_object(std::move(ns), key.text(), std::move(body), std::move(content_type),
                                          std::move(metadata));
  if (!done) co_return fail(s3::failure_error(done.error()));
  co_return Result<void, KvError>{};
}

awaitable<Result<void, KvError>> S3Backend::remove(std::string ns, Key key) {
  // Checked before the key, so a read-only connection gives the same answer whatever the key is.
  if (config_.readonly) co_return fail(KvError::read_only());
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  auto done = co_await client_.delete_object(std::move(ns), key.text());
  if (!done) co_return fail(s3::failure_error(done.error()));
  co_return Result<void, KvError>{};
}

}  // namespace

Result<std::shared_ptr<KvBackend>, KvError> s3_backend(connection_config::S3Config config, S3ListingLimits listing) {
  // Tested apart from the URL parsing so that an empty setting gets a message of its own.
  if (config.endpoint.empty()) return fail(KvError::message("S3 endpoint URL cannot be empty"));
  // Must come before the return, which moves config away. An error from make is already a KvError
  // and is passed on unchanged.
  auto client = s3::Client::make(config.endpoint, s3::Credentials{config.access_key, config.secret_key, config.region});
  if (!client) return fail(std::move(client.error()));
  return std::shared_ptr<KvBackend>(std::make_shared<S3Backend>(std::move(config), std::move(*client), listing));
}

}  // namespace velmorine::kvdb
