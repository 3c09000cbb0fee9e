/*
 * Carries out S3 operations over signed HTTP requests. Client::make takes the endpoint apart once;
 * each operation then describes its request as a Call and awaits send, which signs it, sends it
 * and lets only 2xx replies through. Listings are parsed from XML one page at a time, and
 * following the continuation tokens is left to the caller. Failures of the transport, of the
 * service and of the parsing all become an S3Failure, which failure_error turns into a KvError.
 */
#include "s3_client.hpp"

#include "s3_metadata.hpp"

#include <json/describe.hpp>
#include <url/url.hpp>

#include <pugixml.hpp>

namespace velmorine::kvdb::s3 {
namespace {

// Listing replies and error bodies are read whole; this bounds them.
constexpr std::size_t s3_reply_limit = 64u << 20;
// A reply that is no S3 error document can be a whole HTML page; only its first 512 bytes are
// quoted in the failure.
constexpr std::size_t shown_body = 512;

std::string s3_quoted(std::string_view text) {
  std::string out;
  json::append_quoted_debug(out, text);
  return out;
}

// Tells a missing element, nullopt, from an empty one, which is empty text. The text is copied
// because pugixml's pointer dies with the document.
std::optional<std::string> child_text(const pugi::xml_node& node, const char* name) {
  pugi::xml_node c = node.child(name);
  if (!c) return std::nullopt;
  return std::string(c.text().get());
}

// A failure with the service's reply: its <Error> document when it has one.
S3Failure reply_failure(const http::Response& reply) {
  S3Failure f;
  f.status = reply.status;
  // A first class taken from the status. The login codes below override it, so a 400 with
  // ExpiredToken still counts as Login.
  f.cause = http::status_cause(reply.status);
  pugi::xml_document doc;
  // Stays a null node, which tests false, if the body is not XML or has no Error at its top; the
  // plain ResponseError text is used then.
  pugi::xml_node error;
  if (doc.load_buffer(reply.body.data(), reply.body.size())) error = doc.child("Error");
  if (error) {
    f.code = child_text(error, "Code").value_or("");
    // A key or signature the service does not know comes back as 403 or 400.
    if (f.code == "InvalidAccessKeyId" || f.code == "SignatureDoesNotMatch" || f.code == "AccessDenied" ||
        f.code == "InvalidToken" || f.code == "ExpiredToken")
      f.cause = runtime::FailureCause::Login;
    std::string source = "ServiceError(ServiceError { code: " + s3_quoted(f.code) +
                         ", message: " + s3_quoted(child_text(error, "Message").value_or("")) +
                         ", request_id: " + s3_quoted(child_text(error, "RequestId").value_or(""));
    // These two fields are written only when the reply has them, while the three before them
    // appear as empty text when missing.
    if (auto host = child_text(error, "HostId")) source += ", host_id: " + s3_quoted(*host);
    if (auto resource = child_text(error, "Resource")) source += ", resource: " + s3_quoted(*resource);
    f.source = source + ", status: " + std::to_string(reply.status) + " })";
    return f;
  }
  std::string body = reply.body.substr(0, shown_body);
  f.source = "ResponseError(ResponseError { status: " + std::to_string(reply.status) +
             ", reason: " + s3_quoted(http::reason_phrase(reply.status)) + ", body: " + s3_quoted(body) + " })";
  return f;
}

// A failure without a reply (or whose body broke off).
S3Failure transport_failure(const http::HttpFailure& failure) {
  S3Failure f;
  f.cause = failure.cause();
  // Trouble with the local file is kept out of this flag, so a full disk is not reported as a
  // broken stream.
  f.body_stream = failure.classification == http::HttpFailureClass::Body && !failure.file_error;
  f.too_large = failure.body_too_large;
  f.file_error = failure.file_error;
  f.io_text = failure.causes.empty() ? failure.text : failure.causes.back().text;
  // A timeout anywhere among the causes wins over a connect failure, whichever comes first; "io"
  // is used only when neither was found.
  std::string kind = "other";
  for (const auto& c : failure.causes) {
    if (c.timeout) kind = "timeout";
    else if (c.connect && kind != "timeout") kind = "connect";
  }
  if (kind == "other" && failure.file_error) kind = "io";
  std::string cause = failure.causes.empty() ? failure.text : failure.causes.back().text;
  f.source = "DispatchFailure(ConnectorError { kind: " + kind + ", source: " + s3_quoted(cause) + " })";
  return f;
}

// For a reply that passed send with a 2xx status but whose body is not the expected document. The
// code stays empty and the cause is Protocol.
S3Failure unreadable_reply(const http::Response& reply, std::string what) {
  S3Failure f;
  f.status = reply.status;
  f.cause = runtime::FailureCause::Protocol;
  f.source = "ResponseError(ResponseError { status: " + std::to_string(reply.status) + ", source: " + s3_quoted(what) +
             " })";
  return f;
}

}  // namespace

// The status is unset when no reply came, as for a refused connection, and the text then begins
// "Status: None".
KvError failure_error(const S3Failure& failure) {
  KvError e = KvError::message("Status: " + (failure.status ? std::to_string(*failure.status) : std::string("None")) +
                               ", Source: " + failure.source);
  e.classified = failure.cause;
  return e;
}

std::string object_path(const std::string& bucket, const std::string& key) {
  return "/" + uri_encode(bucket, false) + "/" + uri_encode(key, true);
}

Result<Client, KvError> Client::make(const std::string& endpoint, Credentials credentials) {
  auto parsed = url::Url::parse(endpoint);
  if (!parsed) return fail(KvError{KvErrorKind::Url, std::string(parsed.error().message()), {}});
  if ((parsed->scheme() != "http" && parsed->scheme() != "https") || !parsed->host())
    return fail(KvError{KvErrorKind::Url, "the S3 endpoint must be an http or https URL", {}});
  Client c;
  // Host and port are kept as one text because it is signed as the "host" header and also forms
  // the URL; the two must agree or the signature fails.
  c.host_ = parsed->host()->serialized;
  if (parsed->port()) c.host_ += ":" + std::to_string(*parsed->port());
  c.origin_ = parsed->scheme() + "://" + c.host_;
  // Trailing slashes are dropped since each call path begins with one: "/s3/" becomes "/s3", and a
  // bare "/" becomes empty.
  c.base_path_ = parsed->path();
  while (!c.base_path_.empty() && c.base_path_.back() == '/') c.base_path_.pop_back();
  // The signature always needs a region, so an empty setting falls back to this one.
  if (credentials.region.empty()) credentials.region = "us-east-1";
  c.credentials_ = std::move(credentials);
  http::ClientOptions o;
  o.connect_timeout = std::chrono::seconds(30);
  o.idle_timeout = std::chrono::seconds(120);
  o.max_redirections = 0;  // a signed request is never sent on to another place
  o.max_body_bytes = s3_reply_limit;
  c.http_ = http::Client(o);
  return c;
}

// The common path of all operations. What is signed and what is sent must match, so path, query,
// date and headers are fixed in s first and the request is built from the same values.
awaitable<Result<http::Response, S3Failure>> Client::send(Call call) const {
  SigningRequest s;
  s.method = call.method;
  s.path = base_path_ + call.path;
  s.query = call.query;
  s.amz_date = amz_date_now();
  // A body in memory is hashed into the signature. A file is streamed, and hashing it would mean
  // reading it through beforehand, so S3's marker for an unsigned payload stands in place of the
  // hash.
  s.payload_hash = call.body.file ? "UNSIGNED-PAYLOAD" : sha256_hex(call.body.bytes);
  s.headers = {{"host", host_}, {"x-amz-content-sha256", s.payload_hash}, {"x-amz-date", s.amz_date}};
  for (auto& h : call.headers) s.headers.push_back(h);

  http::Request request;
  request.method = call.method;
  request.url = origin_ + s.path;
  if (std::string q = canonical_query(call.query); !q.empty()) request.url += "?" + q;
  // The host is signed but not added here; the HTTP client derives that header from the URL.
  for (const auto& [n, v] : s.headers)
    if (n != "host") request.headers.append(n, v);
  request.headers.append("Authorization", authorization(s, credentials_));
  // Moved only now, because the payload hash above still needed the bytes.
  request.body = std::move(call.body.bytes);
  request.body_file = std::move(call.body.file);
  request.save_body_to = std::move(call.mode.save_to);
  request.keep_body_up_to = call.mode.keep_up_to;
  // Without a limit of its own the request keeps the client's 64 MiB; get_content raises it to 256
  // MiB, and a bucket listing sets what is left of its total.
  if (call.mode.limit) request.max_body_bytes = *call.mode.limit;
  auto reply = co_await http_.send(std::move(request));
  if (!reply) co_return fail(transport_failure(reply.error()));
  if (reply->status < 200 || reply->status > 299) co_return fail(reply_failure(*reply));
  co_return std::move(*reply);
}

awaitable<Result<BucketPage, S3Failure>> Client::list_buckets(std::optional<std::string> continuation,
                                                             std::size_t max_bytes) const {
  BodyMode mode;
  mode.limit = max_bytes;
  Call call{"GET", "/", {}, {}, {}, std::move(mode)};
  if (continuation) call.query.emplace_back("continuation-token", std::move(*continuation));
  auto reply = co_await send(std::move(call));
  if (!reply) co_return fail(std::move(reply.error()));
  pugi::xml_document doc;
  if (!doc.load_buffer(reply->body.data(), reply->body.size()))
    co_return fail(unreadable_reply(*reply, "the bucket list is not XML"));
  pugi::xml_node root = doc.child("ListAllMyBucketsResult");
  if (!root) co_return fail(unreadable_reply(*reply, "the reply is not a bucket list"));
  BucketPage page;
  // A missing Buckets element gives a null node with no children, and so an empty page. A bucket
  // without a Name is kept as nullopt for the caller to refuse.
  for (pugi::xml_node b : root.child("Buckets").children("Bucket")) page.names.push_back(child_text(b, "Name"));
  // In a bucket list this element holds the token of the next page; in an object list the element
  // of that name only repeats the request's token.
  page.continuation = child_text(root, "ContinuationToken");
  // Lets the caller count this page against its limit for the whole listing.
  page.reply_bytes = reply->body.size();
  co_return page;
}

awaitable<Result<ObjectPage, S3Failure>> Client::list_objects(std::string bucket, std::optional<std::string> prefix,
                                                              std::optional<std::string> continuation,
                                                              std::int32_t max_keys) const {
  Call call{"GET", "/" + uri_encode(bucket, false), {{"list-type", "2"}, {"max-keys", std::to_string(max_keys)}},
            {}, {}, {}};
  if (prefix) call.query.emplace_back("prefix", std::move(*prefix));
  if (continuation) call.query.emplace_back("continuation-token", std::move(*continuation));
  auto reply = co_await send(std::move(call));
  if (!reply) co_return fail(std::move(reply.error()));
  pugi::xml_document doc;
  if (!doc.load_buffer(reply->body.data(), reply->body.size()))
    co_return fail(unreadable_reply(*reply, "the object list is not XML"));
  pugi::xml_node root = doc.child("ListBucketResult");
  if (!root) co_return fail(unreadable_reply(*reply, "the reply is not an object list"));
  ObjectPage page;
  for (pugi::xml_node c : root.children("Contents")) page.keys.push_back(child_text(c, "Key"));
  // Absent on the last page, which ends the listing.
  page.next_continuation = child_text(root, "NextContinuationToken");
  co_return page;
}

// The mode decides where the body goes: into memory up to a limit, dropped past keep_up_to, or
// into the file save_to.
awaitable<Result<http::Response, S3Failure>> Client::get_object(std::string bucket, std::string key,
                                                               BodyMode mode) const {
  Call call{"GET", object_path(bucket, key), {}, {}, {}, std::move(mode)};
  co_return co_await send(std::move(call));
}

awaitable<Result<void, S3Failure>> Client::put_object(std::string bucket, std::string key, PutBody body,
                                                      std::optional<std::string> content_type,
                                                      std::optional<std::map<std::string, std::string>> metadata) const {
  Call call{"PUT", object_path(bucket, key), {}, {}, std::move(body), {}};
  // Headers put into the call are signed by send along with its own.
  if (content_type) call.headers.emplace_back("content-type", std::move(*content_type));
  if (metadata)
    for (auto& [name, value] : *metadata) call.headers.emplace_back("x-amz-meta-" + name, encode_metadata_value(value));
  auto reply = co_await send(std::move(call));
  if (!reply) co_return fail(std::move(reply.error()));
  co_return Result<void, S3Failure>{};
}

// S3 answers 204 for a key that does not exist as well, so deleting a missing object succeeds.
awaitable<Result<void, S3Failure>> Client::delete_object(std::string bucket, std::string key) const {
  Call call{"DELETE", object_path(bucket, key), {}, {}, {}, {}};
  auto reply = co_await send(std::move(call));
  if (!reply) co_return fail(std::move(reply.error()));
  co_return Result<void, S3Failure>{};
}

}  // namespace velmorine::kvdb::s3
