/*
 * Connects three page commands to the batch insert library and turns each outcome into a reply.
 * Readers first turn the JSON arguments into options and an optional engine kind, so the handlers
 * work on parsed values. The preview answers synchronously, the export does its writing on the
 * blocking pool, and the insert runs on the connection stored for the calling window, taking its
 * SQL forms from that connection instead of a `db` argument. The registered handlers hold plain
 * pointers to the runtime and the store, so both must outlive the table.
 */
#include <app_batch_insert/commands.hpp>
#include <app_batch_insert/run_batch_insert.hpp>

#include <batch_insert/export.hpp>
#include <batch_insert/insert_template.hpp>
#include <batch_insert/preview.hpp>
#include <connection_config/kinds.hpp>
#include <json/describe.hpp>
#include <json/error.hpp>
#include <json/write.hpp>
#include <runtime/blocking.hpp>

#include <functional>
#include <optional>

namespace velmorine::app_batch_insert {
namespace {

using ipc::Arg;
using ipc::CallInfo;
using ipc::CommandOutcome;

// `options`: BatchInsertOptions, object or three-element array.
struct OptionsReader {
  using value_type = batch_insert::BatchInsertOptions;
  static constexpr bool optional = false;
  Result<value_type, json::Error> read(const json::Value& v) const {
    return batch_insert::batch_insert_options_from_value(v);
  }
};

// `db`: the target engine's display name, optional. It picks the literal
// quoting and the form of a row of defaults; without it the preview and the
// script use standard quoting and "()" rows.
struct EngineReader {
  using value_type = connection_config::SqlEngineKind;
  static constexpr bool optional = true;
  Result<value_type, json::Error> read(const json::Value& v) const {
    if (!v.is_string()) return fail(json::invalid_type(json::describe(v), "a string"));
    auto kind = connection_config::find_sql_engine_kind(v.as_string());
    // An unknown name is an error, not a fallback: "Oracle" is refused, while leaving `db` out is
    // accepted.
    if (!kind) return fail(json::custom("unknown database kind `" + std::string(v.as_string()) + "`"));
    return *kind;
  }
};

struct TargetForms {
  batch_insert::LiteralStyle style = batch_insert::LiteralStyle::Standard;
  batch_insert::DefaultRowForm defaults = batch_insert::DefaultRowForm::EmptyRow;
};

// An absent engine yields the member defaults of TargetForms, which are the standard quoting and
// "()" rows.
TargetForms forms_of(const std::optional<connection_config::SqlEngineKind>& db) {
  if (!db) return {};
  return {batch_insert::literal_style_for(*db), batch_insert::default_row_form_for(*db)};
}

// The reply is sent as raw JSON, so the text has to be quoted and escaped here; a line break in a
// script travels as \n.
CommandOutcome json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return ipc::reply_json(std::move(out));
}

CommandOutcome preview(const CallInfo&, batch_insert::BatchInsertOptions options,
                       std::optional<connection_config::SqlEngineKind> db) {
  auto forms = forms_of(db);
  auto text = batch_insert::batch_insert_preview(std::move(options), forms.style, forms.defaults);
  if (!text) return ipc::fail_text(text.error().message());
  return json_string(*text);
}

// Owns its path and options, so nothing it reads on the pool thread belongs to the caller. The
// call moves the options out, so a job can run only once.
struct ExportJob {
  std::string path;
  batch_insert::BatchInsertOptions options;
  TargetForms forms;
  Result<void, batch_insert::BatchInsertError> operator()() {
    return batch_insert::export_batch_insert(path, std::move(options), forms.style, forms.defaults);
  }
};

awaitable<CommandOutcome> export_script(runtime::Runtime* rt, CallInfo, std::string path,
                                        batch_insert::BatchInsertOptions options,
                                        std::optional<connection_config::SqlEngineKind> db) {
  // Built before the co_await: g++ 12 mishandles capturing temporaries
  // inside a co_await expression.
  ExportJob job{std::move(path), std::move(options), forms_of(db)};
  auto written = co_await runtime::run_blocking(rt->blocking_pool(), std::move(job));
  // Two results are nested: the outer one says whether the pool ran the job, the inner one whether
  // the script was written. The outer must be tested first.
  if (!written) co_return ipc::fail_text("background task failed");
  if (!*written) co_return ipc::fail_text(written->error().message());
  co_return ipc::reply_null();
}

// The lookup comes first because the engine behind the connection decides how literals and default
// rows are written.
awaitable<CommandOutcome> batch_insert_rows(const database::ConnectionStore* store, CallInfo call,
                                            batch_insert::BatchInsertOptions options) {
  std::string label = call.window_label;
  auto connection = co_await store->get_connection(std::move(label));
  if (!connection) co_return ipc::fail_text(connection.error().message());
  auto t = batch_insert::split_insert_columns(std::move(options.entry), std::move(options.columns),
                                              literal_style_of(*connection), default_row_form_of(*connection));
  // Checked before the first statement is generated, so a refused template leaves the database
  // untouched.
  if (auto ok = batch_insert::check_template(t); !ok)
    co_return ipc::fail_text(ok.error().message());
  batch_insert::InsertBatches batches(std::move(t), options.count);
  // Moved only now, since the style lookups above still read the connection.
  database::DatabaseConnection target = std::move(*connection);
  auto done = co_await run_batch_insert(std::move(target), std::move(batches));
  if (!done) co_return ipc::fail_text(done.error().message());
  co_return ipc::reply_null();
}

}  // namespace

void add_batch_insert_commands(std::vector<ipc::CommandEntry>& table, runtime::Runtime& runtime) {
  table.push_back(ipc::sync_command("sql_batch_insert_preview", &preview, Arg{"options", OptionsReader{}},
                                    Arg{"db", EngineReader{}}));
  // The runtime pointer fills the handler's first parameter; the Arg entries must follow the order
  // of the parameters after CallInfo.
  table.push_back(ipc::async_command("sql_export_batch_insert", std::bind_front(&export_script, &runtime),
                                     Arg{"path", ipc::TextReader{}}, Arg{"options", OptionsReader{}},
                                     Arg{"db", EngineReader{}}));
}

void add_sql_batch_insert_command(std::vector<ipc::CommandEntry>& table, const database::ConnectionStore& store) {
  table.push_back(ipc::async_command("sql_batch_insert", std::bind_front(&batch_insert_rows, &store),
                                     Arg{"options", OptionsReader{}}));
}

}  // namespace velmorine::app_batch_insert
