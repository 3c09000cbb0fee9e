/*
 * Builds the client and carries out its authorised REST requests. Creating a client parses the
 * key, obtains a first token and settles the project before the shared core is made, so a client
 * that exists has authenticated once. Each request then asks the token source for a current token,
 * sends, and reduces the reply to decoded JSON or one error. Where a budget is given, it carries
 * the byte count and the undecoded rows from one request of a statement to the next.
 */
#include <engines/bigquery/client.hpp>

#include <json/text_reader.hpp>

namespace velmorine::engines::bigquery {

std::string BigQueryError::message() const {
  switch (kind) {
    case Kind::Auth: return "Auth error: " + text;
    case Kind::Client: return "Client error: " + text;
    case Kind::Http: return text;
    case Kind::MissingProjectId:
      return "Missing 'project_id': Please provide a 'Project ID' in the connection options, or ensure your JSON Key "
             "file contains a 'project_id' field";
    case Kind::MissingJsonKey: return "JSON Key file is required for authentication";
    case Kind::QueryTimeout:
      return text.empty() ? "Query job not completed or timeout" : "Query job not completed or timeout: " + text;
    case Kind::ResultTooLarge: return "Result too large: " + text;
  }
  return {};
}

// The switch has no default, so a compiler's switch warning can point out a new kind that lacks a
// cause.
runtime::FailureCause BigQueryError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case Kind::Auth: return FailureCause::Login;
    case Kind::Http: return http_cause;
    case Kind::QueryTimeout: return FailureCause::Timeout;
    case Kind::Client:
    case Kind::MissingProjectId:
    case Kind::MissingJsonKey:
    case Kind::ResultTooLarge: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

awaitable<Result<BigQueryClient, BigQueryError>> new_bigquery_client(std::string key_text,
                                                                     std::optional<std::string> project_id,
                                                                     std::optional<std::string> dataset,
                                                                     std::string api_origin,
                                                                     std::shared_ptr<runtime::AbortSignal> abort) {
  auto credentials = parse_credentials(key_text);
  // The credentials hold their own strings, so the key's text is released before the waits below.
  std::string().swap(key_text);
  if (!credentials) co_return fail(BigQueryError::of(BigQueryError::Kind::Auth, std::move(credentials.error())));
  // Copied now because the credentials are moved into the token source before the project is
  // chosen.
  std::optional<std::string> key_project = credentials->project_id;

  http::ClientOptions options;
  options.connect_timeout = connect_time_limit;
  options.timeout = request_time_limit;
  // The bearer token goes with every request; a redirection would hand it on.
  options.max_redirections = 0;
  http::Client http(std::move(options));
  // Set before the client is copied into the token source and before the first request, so the
  // token exchange below ends on abort too.
  http.end_with(abort);

  TokenSource tokens(std::move(*credentials), http);
  // Asked for before the project is checked, so a refused key is reported ahead of a missing
  // project. The token stays in the source for the first REST call.
  auto first = co_await tokens.token();
  if (!first) co_return fail(BigQueryError::of(BigQueryError::Kind::Auth, std::move(first.error())));

  std::optional<std::string> project = project_id ? std::move(project_id) : std::move(key_project);
  if (!project) co_return fail(BigQueryError::of(BigQueryError::Kind::MissingProjectId));

  // The origin is joined as it stands and is expected without a trailing slash. The core is const
  // from here on, which lets client copies share it.
  auto core = std::make_shared<const RestCore>(RestCore{std::move(api_origin) + "/bigquery/v2", std::move(http),
                                                        std::move(tokens)});
  co_return BigQueryClient{std::move(core), std::make_shared<const std::string>(std::move(*project)),
                           std::make_shared<const std::optional<std::string>>(std::move(dataset))};
}

// The budget, when given, is used after the waits and must outlive the call. It is updated in
// place, so one budget serves a statement's requests one after another, not at once.
awaitable<Result<json::Value, BigQueryError>> rest_call(const BigQueryClient& client, std::string method,
                                                        std::string path, url::QueryPairs query,
                                                        std::optional<std::string> body, ReplyBudget* budget) {
  // The coroutine keeps its own share of the core, so the caller's client reference is not needed
  // past this line.
  std::shared_ptr<const RestCore> rest = client.rest;
  // May renew the token first. A failure here is an Http error of unclassified cause, unlike the
  // Auth error for the first token at connect.
  auto token = co_await rest->tokens.token();
  if (!token)
    co_return fail(BigQueryError::http("token source failed: " + token.error(), runtime::FailureCause::Unclassified));
  http::Request request;
  request.method = std::move(method);
  request.url = rest->base + path;
  if (!query.empty()) request.url += "?" + url::form_urlencoded_serialize(query);
  request.headers.append("authorization", "Bearer " + *token);
  request.headers.append("X-Goog-Api-Client", "gl-cpp");
  if (body) {
    request.headers.append("Content-Type", "application/json");
    request.body = std::move(*body);
  }
  // Called only where a budget is present, since it reads through the pointer.
  auto too_large = [budget] {
    return BigQueryError::of(BigQueryError::Kind::ResultTooLarge, http::too_many_reply_bytes_text(budget->max_bytes));
  };
  if (budget) {
    // Zero would be no bound: a statement that used all of it asks for nothing more.
    if (budget->used >= budget->max_bytes) co_return fail(too_large());
    // With a limit of 100 bytes and 30 used, this reply may bring 70.
    request.max_body_bytes = budget->max_bytes - budget->used;
  }
  auto reply = co_await rest->http.send(std::move(request));
  if (!reply) {
    if (budget && reply.error().body_too_large) co_return fail(too_large());
    co_return fail(BigQueryError::http(http::describe_http_error(reply.error()), reply.error().cause()));
  }
  if (budget) {
    // The size counts whatever the status. The previous reply's body and rows are dropped here, so
    // the caller must have finished with them before the next request.
    budget->used += reply->body.size();
    std::string().swap(budget->body);
    budget->rows_at.reset();
  }
  // With a budget, the rows stay in the body (a reply laid out otherwise, or
  // whose rest does not parse, is parsed whole).
  std::optional<http::ArrayMember> rows_at;
  if (budget && reply->status >= 200 && reply->status <= 299) rows_at = http::find_array_member(reply->body, {"rows"});
  auto doc = rows_at ? json::parse(http::without_array(reply->body, *rows_at)) : json::parse(reply->body);
  // Taking out the array may leave text that does not parse, so the whole body gets a second try
  // before the reply counts as undecodable.
  if (rows_at && !doc) {
    rows_at.reset();
    doc = json::parse(reply->body);
  }
  // The body is moved only for a 2xx reply, so the error branch below can still quote it.
  if (rows_at && doc) {
    budget->rows_at = rows_at;
    budget->body = std::move(reply->body);
  }
  if (reply->status < 200 || reply->status > 299) {
    // The service's own message is preferred; without one, the status and raw body are shown.
    if (doc)
      if (const json::Value* e = doc->find("error"))
        if (const json::Value* m = e->find("message"); m && m->is_string())
          co_return fail(BigQueryError::http(m->as_string(), http::status_cause(reply->status)));
    std::string text = "HTTP Status: " + http::status_with_reason(reply->status);
    if (!reply->body.empty()) text += ", Body: " + reply->body;
    co_return fail(BigQueryError::http(std::move(text), http::status_cause(reply->status)));
  }
  // A success status with a body that is not JSON is a protocol failure, not an empty result.
  if (!doc) co_return fail(BigQueryError::http("error decoding response body", runtime::FailureCause::Protocol));
  co_return std::move(*doc);
}

}  // namespace velmorine::engines::bigquery
