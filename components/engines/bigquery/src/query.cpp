/*
 * Runs one SQL statement through the BigQuery REST API and gathers every page of its result into a
 * single cell::QueryOutput. bigquery_query posts the statement, then keeps asking for the job's
 * results until a reply is complete and names no further page. Each reply passes through
 * take_page, which checks its shape and appends to the Collected shared by the whole statement.
 * One ReplyBudget travels with those calls too, and may hand over a body whose rows are still raw
 * text, which take_rows_in_body then parses. Text that starts with dataset_list_marker goes to
 * list_datasets instead, and a job that outlasts its wait goes to give_up.
 */
#include <engines/bigquery/query.hpp>

#include <cell/number_text.hpp>
#include <http/held_rows.hpp>
#include <json/write.hpp>
#include <runtime/ascii_case.hpp>
#include <url/percent_encode.hpp>

#include <algorithm>

namespace velmorine::engines::bigquery {

namespace {

using Clock = std::chrono::steady_clock;

BigQueryError undecodable() {
  return BigQueryError::http("error decoding response body", runtime::FailureCause::Protocol);
}

// A schema's field list; none when its shape is wrong. Types are kept as
// sent: one this client does not know (GEOGRAPHY, RANGE, ...) reads as text.
std::optional<std::vector<Field>> read_fields(const json::Value& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<Field> out;
  for (const auto& f : list.as_array()) {
    const std::string* name = f.find_string("name");
    const std::string* type = f.find_string("type");
    if (!name || !type) return std::nullopt;
    Field field{*name, *type, std::nullopt};
    // A missing or null "fields" leaves field.fields unset, which differs from an empty list. A
    // malformed nested list makes the whole schema fail, not just this field.
    if (const json::Value* sub = f.find("fields"); sub && !sub->is_null()) {
      field.fields = read_fields(*sub);
      if (!field.fields) return std::nullopt;
    }
    out.push_back(std::move(field));
  }
  return out;
}

// A "v": null, text, a list of {"v"} cells, or a nested row {"f": [...]}.
bool valid_value(const json::Value& v);
// Calls valid_value, which calls back here for lists and nested rows, hence the declaration above.
// A cell without "v" passes and converted_row later turns it into a null value.
bool valid_cells(const json::Value& list) {
  if (!list.is_array()) return false;
  for (const auto& c : list.as_array()) {
    if (!c.is_object()) return false;
    const json::Value* v = c.find("v");
    if (v && !valid_value(*v)) return false;
  }
  return true;
}
bool valid_value(const json::Value& v) {
  if (v.is_null() || v.is_string()) return true;
  if (v.is_array()) return valid_cells(v);
  if (v.is_object()) {
    const json::Value* f = v.find("f");
    return f && valid_cells(*f);
  }
  // Bare JSON numbers and booleans end here: scalars must arrive as text.
  return false;
}

struct Job {
  std::string id;
  std::optional<std::string> location;
};

// One reply of jobs.query or getQueryResults, its rows already converted.
struct Page {
  // While this is false take_page fills in only the job, so page_token says nothing yet.
  bool complete = false;
  Job job;
  std::optional<std::string> page_token;
};

// What a statement has gathered so far, kept across its pages. fields stays unset until a complete
// reply brings a schema; out.columns is filled at that same moment, so the two match by position.
struct Collected {
  std::optional<std::vector<Field>> fields;
  cell::QueryOutput out;
};

// Needs a row that already passed valid_cells, since "f" is used unchecked. The values are moved
// out of r, so r must not be read afterwards.
cell::Row converted_row(json::Value& r, const Collected& into) {
  static const Field text_field{"", "STRING", std::nullopt};
  json::Array& cells = r.find("f")->as_array();
  cell::Row row;
  row.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    json::Value* v = cells[i].find("v");
    // Cells beyond the schema, or all cells when no schema came, read as STRING. With two fields
    // and three cells, the third gets text_field.
    const Field& field = into.fields && i < into.fields->size() ? (*into.fields)[i] : text_field;
    row.push_back(bigquery_cell_value(v ? std::move(*v) : json::Value(), field));
  }
  return row;
}

// The rows left in the reply's body, read one at a time (each parsed alone,
// never the whole array at once), with the same checks in the same order as
// the whole reply's: any malformed row first, then the row limit, then what
// the rows hold with the body against the byte limit.
Result<void, BigQueryError> take_rows_in_body(ReplyBudget& budget, Collected& into, std::size_t max_rows) {
  // A view into budget.body, so that string must stay untouched until the last walk over the rows
  // is done.
  const std::string_view body = budget.body;
  std::size_t count = 0;
  // Counts without parsing. The returned count is at least 1, so it reads as true and the walk
  // goes on to the last row.
  http::for_each_element(body, *budget.rows_at, [&](std::string_view) { return ++count; });
  // std::min keeps the unsigned subtraction from wrapping. With max_rows 10 and 8 rows held, 2 may
  // still come, so a count of 3 is too many.
  const bool too_many = count > max_rows - std::min(max_rows, into.out.rows.size());
  auto parsed_row = [](std::string_view text) -> std::optional<json::Value> {
    auto r = json::parse(text);
    if (!r) return std::nullopt;
    if (const json::Value* f = r->find("f"); !f || !valid_cells(*f)) return std::nullopt;
    return std::move(*r);
  };
  std::optional<BigQueryError> failure;
  if (too_many) {
    // Which failure it is depends on every row.
    http::for_each_element(body, *budget.rows_at, [&](std::string_view text) {
      if (!parsed_row(text)) failure = undecodable();
      return !failure;
    });
    if (!failure)
      failure = BigQueryError::of(BigQueryError::Kind::ResultTooLarge,
                                  "more than " + std::to_string(max_rows) + " rows; narrow the query or add a LIMIT");
  } else {
    http::for_each_element(body, *budget.rows_at, [&](std::string_view text) {
      auto r = parsed_row(text);
      if (!r) {
        failure = undecodable();
        return false;
      }
      // Rows before a failing one are already appended here. That does no harm, because
      // bigquery_query returns the error and drops what was collected.
      into.out.rows.push_back(converted_row(*r, into));
      budget.held += http::held_bytes(into.out.rows.back());
      // The raw body still occupies memory beside the converted rows, so both count. With
      // max_bytes 1000 and a body of 600, the rows may hold 400 bytes and fail at 401. held is not
      // reset between pages.
      if (budget.held + body.size() > budget.max_bytes)
        failure = BigQueryError::of(BigQueryError::Kind::ResultTooLarge,
                                    http::too_many_reply_bytes_text(budget.max_bytes));
      return !failure;
    });
  }
  // Swapping with a temporary gives the memory back, where clear() could keep the capacity. The
  // view body dangles from here on, and resetting rows_at marks these rows as consumed.
  std::string().swap(budget.body);
  budget.rows_at.reset();
  if (failure) return fail(std::move(*failure));
  return {};
}

// Checks one reply and adds its schema, affected count and rows to into. The order matters: an
// incomplete reply returns before any of them is looked at, and the schema must be read before the
// rows that are converted by it.
Result<Page, BigQueryError> take_page(json::Value& doc, Collected& into, std::size_t max_rows,
                                      ReplyBudget& budget) {
  if (!doc.find_string("kind")) return fail(undecodable());
  const json::Value* job = doc.find("jobReference");
  const json::Value* complete = doc.find("jobComplete");
  if (!job || !job->is_object() || !complete || !complete->is_bool()) return fail(undecodable());
  Page page;
  page.complete = complete->as_bool();
  // A reply without a jobId is accepted with an empty id; bigquery_query decides whether it can go
  // on without one.
  if (const std::string* id = job->find_string("jobId")) page.job.id = *id;
  if (const std::string* at = job->find_string("location")) page.job.location = *at;
  if (!page.complete) return page;
  if (const std::string* token = doc.find_string("pageToken")) page.page_token = *token;

  // Only the first schema is used; later pages may repeat it without adding columns twice. A
  // schema without "fields" becomes an empty list, which also counts as set.
  if (!into.fields)
    if (const json::Value* schema = doc.find("schema"); schema && !schema->is_null()) {
      const json::Value* list = schema->find("fields");
      into.fields = list ? read_fields(*list) : std::optional<std::vector<Field>>(std::vector<Field>{});
      if (!into.fields) return fail(undecodable());
      for (const auto& f : *into.fields) into.out.columns.push_back({f.name, runtime::ascii_lowercase(f.type)});
    }
  if (const std::string* affected = doc.find_string("numDmlAffectedRows")) {
    // The count arrives as text. "3" gives 3, a negative number is raised to 0 before the unsigned
    // cast, and text that is no 64-bit integer fails the reply.
    auto n = cell::integer_text<std::int64_t>(*affected);
    if (!n) return fail(undecodable());
    into.out.rows_affected = static_cast<std::uint64_t>(std::max<std::int64_t>(*n, 0));
  }
  // When rows_at is set the rows are still text in budget.body, so doc's own "rows" is not
  // consulted.
  if (budget.rows_at) {
    auto taken = take_rows_in_body(budget, into, max_rows);
    if (!taken) return fail(std::move(taken.error()));
    return page;
  }
  json::Value* rows = doc.find("rows");
  if (!rows || rows->is_null()) return page;
  if (!rows->is_array()) return fail(undecodable());
  // Every row is checked before the limit and before any conversion, so a malformed row is
  // reported even when there are also too many.
  for (auto& r : rows->as_array())
    if (const json::Value* f = r.find("f"); !f || !valid_cells(*f)) return fail(undecodable());
  if (rows->as_array().size() > max_rows - std::min(max_rows, into.out.rows.size()))
    return fail(BigQueryError::of(BigQueryError::Kind::ResultTooLarge,
                                  "more than " + std::to_string(max_rows) +
                                      " rows; narrow the query or add a LIMIT"));
  for (auto& r : rows->as_array()) into.out.rows.push_back(converted_row(r, into));
  return page;
}

// Parameters for fetching a job's results. The polling loop has no pause of its own; this
// 30-second wait on the server's side paces it.
url::QueryPairs results_query(const Job& job, const std::optional<std::string>& page_token) {
  url::QueryPairs q;
  if (job.location) q.emplace_back("location", *job.location);
  if (page_token) q.emplace_back("pageToken", *page_token);
  q.emplace_back("timeoutMs", "30000");
  return q;
}

// A job that outlived its wait is cancelled, so nothing keeps running that
// the user cannot see; either way its id is in the error, so a retry of a
// DML statement can first look at what the job did.
awaitable<BigQueryError> give_up(BigQueryClient client, Job job) {
  url::QueryPairs q;
  if (job.location) q.emplace_back("location", *job.location);
  const std::string path = "/projects/" + url::path_segment(*client.project_id) + "/jobs/" + url::path_segment(job.id) + "/cancel";
  // Runs without the statement's budget, so bytes already received cannot stop the cancellation.
  auto cancelled = co_await rest_call(client, "POST", path, std::move(q), std::string());
  co_return BigQueryError::of(BigQueryError::Kind::QueryTimeout,
                              cancelled ? "job " + job.id + " was cancelled"
                                        : "job " + job.id + " may still be running (" + cancelled.error().text + ")");
}

// Follows nextPageToken until a reply has none, then builds one row per dataset, each repeating
// the client's current dataset in its first column. One malformed entry fails the whole listing.
awaitable<Result<cell::QueryOutput, BigQueryError>> list_datasets(BigQueryClient client) {
  std::vector<std::string> names;
  std::optional<std::string> token;
  const std::string path = "/projects/" + url::path_segment(*client.project_id) + "/datasets";
  // Every page counts against one bound, so a listing that never ends (a
  // page token that comes back forever) stops.
  ReplyBudget budget;
  for (;;) {
    url::QueryPairs q;
    if (token) q.emplace_back("pageToken", *token);
    auto doc = co_await rest_call(client, "GET", path, std::move(q), std::nullopt, &budget);
    if (!doc) co_return fail(std::move(doc.error()));
    if (!doc->find_string("kind") || !doc->find_string("etag")) co_return fail(undecodable());
    // A project without datasets gets a reply without "datasets".
    if (const json::Value* list = doc->find("datasets"); list && !list->is_null()) {
      if (!list->is_array()) co_return fail(undecodable());
      for (const auto& d : list->as_array()) {
        const json::Value* ref = d.find("datasetReference");
        const std::string* id = ref ? ref->find_string("datasetId") : nullptr;
        if (!d.find_string("kind") || !d.find_string("id") || !id) co_return fail(undecodable());
        names.push_back(*id);
      }
    }
    const std::string* next = doc->find_string("nextPageToken");
    if (!next) break;
    token = *next;
  }
  cell::QueryOutput out;
  out.columns = {{"current_dataset", "String"}, {"dataset", "String"}};
  const std::string current = client.dataset->value_or("");
  for (auto& n : names) out.rows.push_back({cell::CellValue(current), cell::CellValue(std::move(n))});
  co_return out;
}

}  // namespace

// The body is written by hand, with unused members as explicit nulls or empty values. Only the
// statement and the two ids vary, and these go through append_string so quotes in them are
// escaped. Dataset "sales" in project "proj" gives {"datasetId":"sales","projectId":"proj"}.
std::string query_request_body(const BigQueryClient& client, const std::string& sql) {
  std::string out = R"({"kind":"","query":)";
  json::append_string(out, sql);
  out += R"(,"maxResults":null,"defaultDataset":)";
  if (*client.dataset) {
    out += R"({"datasetId":)";
    json::append_string(out, **client.dataset);
    out += R"(,"projectId":)";
    json::append_string(out, *client.project_id);
    out += "}";
  } else {
    out += "null";
  }
  out += R"(,"timeoutMs":30000,"dryRun":null,"useQueryCache":null,"useLegacySql":false,"parameterMode":null,)"
         R"("queryParameters":[],"location":"","formatOptions":null,"connectionProperties":[],"labels":null,)"
         R"("maximumBytesBilled":null,"requestId":null,"createSession":null})";
  return out;
}

awaitable<Result<cell::QueryOutput, BigQueryError>> bigquery_query(std::string sql, BigQueryClient client,
                                                                   QueryLimits limits) {
  if (sql.size() >= dataset_list_marker.size() && std::string_view(sql).substr(0, dataset_list_marker.size()) == dataset_list_marker)
    co_return co_await list_datasets(std::move(client));

  // Taken before the first request, so the time the initial POST waits counts towards job_wait and
  // the reported duration.
  const auto start = Clock::now();
  std::string body = query_request_body(client, sql);
  // The body now holds its own copy of the statement, so a long text is not kept twice while
  // waiting.
  std::string().swap(sql);
  std::string path = "/projects/" + url::path_segment(*client.project_id) + "/queries";
  url::QueryPairs no_query;
  ReplyBudget budget{limits.max_bytes};
  auto doc = co_await rest_call(client, "POST", std::move(path), std::move(no_query), std::move(body), &budget);
  if (!doc) co_return fail(std::move(doc.error()));
  Collected collected;
  auto page = take_page(*doc, collected, limits.max_rows, budget);
  if (!page) co_return fail(std::move(page.error()));
  // The rest of the result, page by page, and a job still running, waited
  // for within the statement's bound.
  while (!page->complete || page->page_token) {
    // Without an id the job can be neither polled nor cancelled.
    if (page->job.id.empty()) co_return fail(BigQueryError::of(BigQueryError::Kind::QueryTimeout));
    // Applies to unfinished jobs only; fetching the pages of a finished one is bounded by rows and
    // bytes instead. It is checked between requests, so a wait in progress can overrun the bound.
    if (!page->complete && Clock::now() - start >= limits.job_wait) {
      BigQueryError timed_out = co_await give_up(client, page->job);
      co_return fail(std::move(timed_out));
    }
    // A copy, because page is overwritten below and a reply that leaves out the jobId gets this
    // job back.
    const Job job = page->job;
    std::string results = "/projects/" + url::path_segment(*client.project_id) + "/queries/" + url::path_segment(job.id);
    url::QueryPairs q = results_query(job, page->page_token);
    auto next = co_await rest_call(client, "GET", std::move(results), std::move(q), std::nullopt, &budget);
    if (!next) co_return fail(std::move(next.error()));
    page = take_page(*next, collected, limits.max_rows, budget);
    if (!page) co_return fail(std::move(page.error()));
    if (page->job.id.empty()) page->job = job;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  collected.out.duration = static_cast<std::uint32_t>(std::max<std::int64_t>(ms, 0));
  co_return std::move(collected.out);
}

}  // namespace velmorine::engines::bigquery
