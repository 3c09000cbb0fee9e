/*
 * Turns a backup configuration into the program to start and its argument list, and can render
 * such a pair as text for a Windows or POSIX shell. backup_program and backup_args visit the same
 * variant and must be called with the same config, since the arguments suit only the tool chosen
 * for it. The lists hold raw, unquoted arguments; quote_argument and command_line_text add quoting
 * for text alone. Free text from the user goes the other way, through split_custom_arguments,
 * before it joins a list. No builder here copies the password field into the arguments.
 */
#include <backup/command_line.hpp>

#include <type_traits>
#include <utility>

namespace velmorine::backup {

namespace {

// Inherits the call operator of every lambda given, so std::visit picks the one matching the
// variant's current alternative. An alternative that no lambda accepts is a compile error.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void append_all(std::vector<std::string>& out, const std::vector<std::string>& items) {
  out.insert(out.end(), items.begin(), items.end());
}

// The option is repeated before each item: "--table" with {a, b} gives --table a --table b. An
// empty list adds nothing, so the tool sees no filter.
void append_each(std::vector<std::string>& out, std::string_view option, const std::vector<std::string>& items) {
  for (const auto& item : items) {
    out.emplace_back(option);
    out.push_back(item);
  }
}

// Custom text goes in as separate words, since no shell stands between this list and the tool to
// split it.
void append_custom(std::vector<std::string>& out, const std::string& custom) {
  if (custom.empty()) return;
  append_all(out, split_custom_arguments(custom));
}

// A name as the sqlite3 (and duckdb) shell reads one argument of a
// dot-command: between double quotes, with backslash and double quote
// escaped by a backslash. Unquoted, "my table" would be two patterns.
std::string dot_command_quoted(std::string_view name) {
  // The name a"b comes out as "a\"b", and a lone backslash as two.
  std::string out = "\"";
  for (char c : name) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The database file as the tool's one file argument: a relative path gets
// "./" in front, so a name beginning with "-" cannot be read as an option and
// one beginning with "file:" cannot be read as a URI.
std::string database_file_argument(const std::string& path) {
  // An absolute path already begins with a slash, and an empty one stays empty rather than
  // becoming the folder "./".
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

// Read-only, so a missing file is never created as an empty database, and
// stopping at the first error.
template <class T>
Result<std::vector<std::string>, std::string> file_dump_args(const T& options) {
  // The dot-command and all its names form one argument: tables {a, my table} give .dump "a" "my
  // table". Without tables it is a bare .dump, which covers the whole database.
  std::string dump = ".dump";
  for (const auto& table : options.tables) {
    // The length 3 is needed because the literal starts with a NUL and would otherwise read as
    // empty. A line break would end the dot-command early, and a NUL would cut the argument short,
    // so such names are refused before anything is built.
    if (table.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
      return fail(std::string(invalid_table_name_text));
    dump += ' ';
    dump += dot_command_quoted(table);
  }
  return std::vector<std::string>{"-readonly", "-bail", database_file_argument(options.database_path),
                                  std::move(dump)};
}

// pg_dump reads a --dbname holding "=" or starting with "postgres://" as a
// whole connection string, whose host and port would win over --host and
// --port (and PGPASSWORD would go there). Given as a connection string of
// its own that names only the database, the name stays a name.
std::string pg_dbname_argument(std::string_view database) {
  // These characters need quoting in a connection string. The name my db becomes dbname='my db',
  // a=b becomes dbname='a=b', and it's becomes dbname='it\'s'; shop stays dbname=shop.
  bool plain = database.find_first_of(" \t\n\r\f\v'\\=") == std::string_view::npos;
  if (plain) return "dbname=" + std::string(database);
  std::string out = "dbname='";
  for (char c : database) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string_view format_name(PostgresBackupFormat f) {
  switch (f) {
    case PostgresBackupFormat::Plain: return "plain";
    case PostgresBackupFormat::Custom: return "custom";
    case PostgresBackupFormat::Tar: return "tar";
  }
  // Reached only by a value outside the enumerators.
  return "plain";
}

std::vector<std::string> pg_dump_args(const PostgresBackupConfig& o) {
  std::vector<std::string> a{"--host", o.host, "--port", o.port};
  if (!o.username.empty()) {
    a.emplace_back("--username");
    a.push_back(o.username);
  }
  // pg_dump then fails when a password is needed and none is supplied, instead of prompting for
  // one.
  a.emplace_back("--no-password");
  if (!o.database.empty()) {
    a.emplace_back("--dbname");
    a.push_back(pg_dbname_argument(o.database));
  }
  a.emplace_back("--format");
  a.emplace_back(format_name(o.format));
  // Copy adds no option, because COPY is what pg_dump writes by default.
  if (o.statement == PostgresBackupStatement::Insert) a.emplace_back("--inserts");
  if (o.statement == PostgresBackupStatement::ColumnInsert) a.emplace_back("--column-inserts");
  append_each(a, "--schema", o.schemas);
  append_each(a, "--exclude-schema", o.exclude_schemas);
  append_each(a, "--table", o.tables);
  append_each(a, "--exclude-table", o.exclude_tables);
  // Flags and custom words follow the built options, each passed on as it stands.
  append_all(a, o.flags);
  append_custom(a, o.custom);
  return a;
}

std::vector<std::string> mysqldump_args(const MySqlBackupConfig& o) {
  std::vector<std::string> a{"--host", o.host, "--port", o.port};
  if (!o.username.empty()) {
    a.emplace_back("--user");
    a.push_back(o.username);
  }
  // With no database named the dump covers them all. Otherwise --databases is only a switch here,
  // and the names themselves come last.
  a.emplace_back(o.databases.empty() ? "--all-databases" : "--databases");
  // This overrides --databases: the first name is then the database and those after it are tables.
  // Database shop with table a ends in -- shop a, so the databases must be appended before the
  // tables.
  if (!o.tables.empty()) a.emplace_back("--tables");
  for (const auto& t : o.ignore_tables) a.push_back("--ignore-table=" + t);
  append_all(a, o.flags);
  append_custom(a, o.custom);
  // Names are plain arguments, which mysqldump would read as options when
  // they begin with "-" (--result-file=..., --plugin-dir=...): they follow
  // "--", after which it reads no option.
  if (!o.databases.empty() || !o.tables.empty()) {
    a.emplace_back("--");
    append_all(a, o.databases);
    append_all(a, o.tables);
  }
  return a;
}

std::vector<std::string> redis_cli_args(const RedisBackupConfig& o) {
  std::vector<std::string> a{"-h", o.host, "-p", o.port};
  if (o.username) {
    a.emplace_back("--user");
    a.push_back(*o.username);
  }
  if (o.tls) {
    if (o.tls->enabled) a.emplace_back("--tls");
    if (o.tls->insecure) a.emplace_back("--insecure");
  }
  // The dash sends the RDB snapshot to standard output instead of a named file.
  a.emplace_back("--rdb");
  a.emplace_back("-");
  return a;
}

std::string or_default(const std::string& path, std::string_view program) {
  return path.empty() ? std::string(program) : path;
}

// NUL counts as a separator too, so no word split outside quotes can contain one.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; }

std::string quote_windows(std::string_view text) {
  // Empty text must be quoted, or the argument would vanish from the line.
  if (!text.empty() && text.find_first_of(" \t\n\"") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    // Backslashes are counted as a run because their meaning depends on what follows the last of
    // them.
    std::size_t run = 0;
    while (i + run < text.size() && text[i + run] == '\\') ++run;
    if (i + run == text.size()) {
      out.append(2 * run, '\\');
      break;
    }
    // Doubling keeps the backslashes and the extra one escapes the quote, so one backslash before
    // a quote is written as three. Before any other character the run stays as it is.
    if (text[i + run] == '"') {
      out.append(2 * run + 1, '\\');
      out.push_back('"');
    } else {
      out.append(run, '\\');
      out.push_back(text[i + run]);
    }
    i += run + 1;
  }
  out.push_back('"');
  return out;
}

bool posix_plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '=' || c == '/' || c == ',' || c == '.' || c == '+';
}

std::string quote_posix(std::string_view text) {
  // Empty text is not plain and comes out as ''. Any byte outside posix_plain, including non-ASCII
  // ones, also forces quotes.
  bool plain = !text.empty();
  for (char c : text) plain = plain && posix_plain(c);
  if (plain) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quotes close, the character follows a
    // backslash, and they open again: it's becomes 'it'\''s'. The exclamation mark is treated
    // alike because csh-style shells expand it even within single quotes.
    if (c == '\'' || c == '!') {
      out += "'\\";
      out.push_back(c);
      out.push_back('\'');
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace

std::string backup_program(const BackupConfig& config) {
  return std::visit(Overloaded{
                        [](const SqliteBackupConfig& o) { return or_default(o.sqlite3_path, "sqlite3"); },
                        [](const DuckDbBackupConfig& o) { return or_default(o.duckdb_path, "duckdb"); },
                        [](const PostgresBackupConfig& o) { return or_default(o.pg_dump_path, "pg_dump"); },
                        [](const MySqlBackupConfig& o) { return or_default(o.mysqldump_path, "mysqldump"); },
                        [](const RedisBackupConfig& o) { return or_default(o.redis_cli_path, "redis-cli"); },
                    },
                    config);
}

// Only the two file databases can fail, on a table name. The explicit return type on each lambda
// is required, since std::visit needs one common type and the other builders return a plain
// vector.
Result<std::vector<std::string>, std::string> backup_args(const BackupConfig& config) {
  using R = Result<std::vector<std::string>, std::string>;
  return std::visit(Overloaded{
                        [](const SqliteBackupConfig& o) -> R { return file_dump_args(o); },
                        [](const DuckDbBackupConfig& o) -> R { return file_dump_args(o); },
                        [](const PostgresBackupConfig& o) -> R { return pg_dump_args(o); },
                        [](const MySqlBackupConfig& o) -> R { return mysqldump_args(o); },
                        [](const RedisBackupConfig& o) -> R { return redis_cli_args(o); },
                    },
                    config);
}

// Splits by the Windows rules that quote_windows writes for: --where="a b" -x gives --where=a b
// and -x. Quotes may open in mid-word, and an unclosed one runs to the end of the text.
std::vector<std::string> split_custom_arguments(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      std::size_t run = 0;
      while (i + run < text.size() && text[i + run] == '\\') ++run;
      // Before a quote, each pair of backslashes yields one, and an odd one left over makes the
      // quote literal: three backslashes and a quote give \". Elsewhere backslashes are ordinary,
      // so C:\dir is unchanged.
      if (i + run < text.size() && text[i + run] == '"') {
        word.append(run / 2, '\\');
        if (run % 2 == 1) {
          word.push_back('"');
          i += run + 1;
        } else {
          i += run;  // the double quote acts as a quote below
        }
      } else {
        word.append(run, '\\');
        i += run;
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes a doubled quote is one literal quote and the quoting goes on: "a""b" gives
      // a"b.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        word.push_back('"');
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    if (!quoted && is_separator(c)) {
      // Repeated separators produce no empty words, and neither does a bare "". The clear is
      // needed because a moved-from string has no specified content.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      ++i;
      continue;
    }
    word.push_back(c);
    ++i;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string quote_argument(std::string_view text, QuoteForm form) {
  return form == QuoteForm::Windows ? quote_windows(text) : quote_posix(text);
}

// Program and arguments are quoted separately, then joined by single spaces: pg_dump with my db
// gives pg_dump 'my db' in the POSIX form.
std::string command_line_text(std::string_view program, const std::vector<std::string>& args, QuoteForm form) {
  std::string out = quote_argument(program, form);
  for (const auto& a : args) {
    out.push_back(' ');
    out += quote_argument(a, form);
  }
  return out;
}

}  // namespace velmorine::backup
