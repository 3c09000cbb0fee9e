// The export script on disk, and generated statements loaded into SQLite.
#include <batch_insert/export.hpp>
#include <batch_insert/insert_template.hpp>
#include <test_support/peers.hpp>

#include "support/sqlite_db.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace bi = velmorine::batch_insert;
namespace fs = std::filesystem;
using velmorine::test_support::TempDir;

namespace {

// Binary mode keeps the bytes as written, so the comparisons are exact.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Shared by the export and batch tests. "skipped" has no generator and must not appear in the
// statement; its values come from the table's default.
std::vector<bi::InsertColumn> mixed_columns() {
  return {
      {"id", {bi::RandomInteger{INT64_MIN, INT64_MAX}}},
      {"skipped", {}},
      {"f", {bi::RandomFloat{-1000, 1000}}},
      {"txt", {bi::RandomText{0, 20}, bi::CustomValue{"it's \\ odd", false}}},
      {"b", {bi::RandomBoolean{}}},
      {"u", {bi::RandomUuid{}}},
      {"e", {bi::RandomEmail{}}},
      {"ip", {bi::RandomIpAddress{bi::IpAddressKind::IPv4OrIPv6}}},
      {"d", {bi::RandomDate{}}},
      {"tm", {bi::RandomTime{}}},
      {"dt", {bi::RandomDatetime{}}},
      {"ts", {bi::RandomUnixTimestamp{true}}},
      {"n", {bi::NullValue{}, bi::CustomValue{"1 + 1", true}}},
  };
}

// The space in the table name means it works only quoted, and callers pass it as "\"t x\"" because
// the entry goes into the statement unchanged.
constexpr const char* kCreate =
    "CREATE TABLE \"t x\" (id INTEGER, skipped TEXT DEFAULT 'none', f REAL, txt TEXT, b BOOLEAN, u TEXT, e TEXT, "
    "ip TEXT, d TEXT, tm TEXT, dt TEXT, ts INTEGER, n INTEGER)";

TEST(Export, ScriptShape) {
  TempDir dir;
  auto path = (dir.path() / "insert-main.t.sql").string();
  // "b" has no values, so only "a" is named.
  ASSERT_TRUE(bi::export_batch_insert(path, {"t", {{"a", {bi::CustomValue{"7", true}}}, {"b", {}}}, 1}));
  EXPECT_EQ(read_file(path), "INSERT INTO t (a)\nVALUES\n(7);");
  ASSERT_TRUE(bi::export_batch_insert(path, {"t", {{"a", {bi::CustomValue{"7", true}}}}, 3}));
  EXPECT_EQ(read_file(path), "INSERT INTO t (a)\nVALUES\n(7),\n(7),\n(7);");
  // Two exports to one path leave one directory entry, so no temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(Export, LoadsIntoSqlite) {
  TempDir dir;
  auto path = (dir.path() / "script.sql").string();
  ASSERT_TRUE(bi::export_batch_insert(path, {"\"t x\"", mixed_columns(), 5000}));
  auto script = read_file(path);
  EXPECT_EQ(script.back(), ';');
  bi_test::SqliteDb db;
  ASSERT_EQ(db.exec(kCreate), "");
  ASSERT_EQ(db.exec(script), "");
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\""), 5000);
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\" WHERE skipped = 'none'"), 5000);
  // The GLOB matches text with any character that is not alphanumeric. Equal counts mean that the
  // custom text accounts for every such row, so random text holds nothing else and the quote and
  // backslash came through.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\" WHERE txt = 'it''s \\ odd' OR txt GLOB '*[^A-Za-z0-9]*'"),
            db.scalar("SELECT count(*) FROM \"t x\" WHERE txt = 'it''s \\ odd'"));
  // "n" is either NULL or the raw expression 1 + 1, which SQLite evaluates to 2.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\" WHERE n IS NOT NULL AND n <> 2"), 0);
}

TEST(Export, RefusalsLeaveAnEarlierFileIntact) {
  TempDir dir;
  auto path = (dir.path() / "keep.sql").string();
  { std::ofstream(path) << "earlier"; }
  // A minimum of 5 above a maximum of 1 is refused by check_template, which runs before the output
  // file is created.
  auto bounds = bi::export_batch_insert(path, {"t", {{"a", {bi::RandomInteger{5, 1}}}}, 5});
  ASSERT_FALSE(bounds);
  EXPECT_EQ(read_file(path), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// No rows: the head and its VALUES line alone.
TEST(Export, NoRowsWritesTheHeadAlone) {
  TempDir dir;
  auto path = (dir.path() / "none.sql").string();
  // With a count of 0 the row loop is not entered, and the closing semicolon is written there, so
  // none appears.
  ASSERT_TRUE(bi::export_batch_insert(path, {"t", {{"a", {bi::NullValue{}}}, {"b", {}}}, 0}));
  EXPECT_EQ(read_file(path), "INSERT INTO t (a)\nVALUES\n");
}

TEST(Export, RowsOfDefaultsInTheEnginesForm) {
  TempDir dir;
  auto path = (dir.path() / "defaults.sql").string();
  // In this form the separator is ";\n", as each row is a full statement; in the empty-row form
  // below, rows share one head and are joined by ",\n".
  ASSERT_TRUE(bi::export_batch_insert(path, {"t", {{"a", {}}}, 2}, bi::LiteralStyle::Standard,
                                      bi::DefaultRowForm::DefaultValues));
  EXPECT_EQ(read_file(path), "INSERT INTO t DEFAULT VALUES;\nINSERT INTO t DEFAULT VALUES;");
  ASSERT_TRUE(bi::export_batch_insert(path, {"t", {{"a", {}}}, 2}, bi::LiteralStyle::BackslashEscapes,
                                      bi::DefaultRowForm::EmptyRow));
  EXPECT_EQ(read_file(path), "INSERT INTO t ()\nVALUES\n(),\n();");
}

// The script is the user's data: private when new, never looser than the
// file it replaces, and a disk that fills up mid-way leaves the old file.
TEST(Export, WrittenPrivateAndWholeOrNotAtAll) {
  TempDir dir;
  const auto fresh = (dir.path() / "fresh.sql").string();
  const auto shared = (dir.path() / "shared.sql").string();
  { std::ofstream(shared) << "earlier"; }
  fs::permissions(shared, fs::perms(0644));
  // The new file gets 0600, and the one that was 0644 is tightened to 0600 by the replacement.
  for (const auto& p : {fresh, shared}) {
    ASSERT_TRUE(bi::export_batch_insert(p, {"t", {{"a", {bi::NullValue{}}}}, 2}));
    EXPECT_EQ(static_cast<unsigned>(fs::status(p).permissions()), 0600u) << p;
  }
  const auto disk = dir.path() / "disk";
  fs::create_directory(disk);
  // Mounting needs privileges, so the disk-full part is skipped without them; the permission
  // checks above have run by then.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  const auto kept = (disk / "kept.sql").string();
  { std::ofstream(kept) << "earlier"; }
  // Each row is "(NULL)" plus a two-character separator, 8 bytes, so 100000 rows need about 800000
  // bytes and cannot fit in 64k.
  auto full = bi::export_batch_insert(kept, {"t", {{"a", {bi::NullValue{}}}}, 100000});
  ASSERT_FALSE(full);
  // I/O errors carry the system's text as their detail, and message() returns it without a prefix.
  EXPECT_EQ(full.error().message(), "No space left on device");
  EXPECT_EQ(read_file(kept), "earlier");
  // The one entry is the earlier file: the partly written output has been removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
  ::umount(disk.c_str());
}

TEST(Export, MissingDirectoryFailsWithTheSystemText) {
  TempDir dir;
  auto path = (dir.path() / "absent" / "x.sql").string();
  auto r = bi::export_batch_insert(path, {"t", {{"a", {bi::NullValue{}}}}, 1});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "No such file or directory");
  // The export must not create missing parent directories.
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST(Export, ReplacesALongerFileWhole) {
  TempDir dir;
  auto path = (dir.path() / "old.sql").string();
  { std::ofstream(path) << std::string(100000, 'x'); }
  // The old file is far longer than the new script, so overwriting it in place without truncation
  // would leave a tail of x characters.
  ASSERT_TRUE(bi::export_batch_insert(path, {"t", {{"a", {bi::CustomValue{"1", true}}}}, 2}));
  EXPECT_EQ(read_file(path), "INSERT INTO t (a)\nVALUES\n(1),\n(1);");
}

TEST(BatchStatements, TenThousandRowsIntoSqlite) {
  bi_test::SqliteDb db;
  ASSERT_EQ(db.exec(kCreate), "");
  auto t = bi::split_insert_columns("\"t x\"", mixed_columns());
  // The template is checked once here, before it is moved into the batches; next_statement does
  // not check it again.
  ASSERT_TRUE(bi::check_template(t));
  bi::InsertBatches batches(std::move(t), 10000);
  int statements = 0;
  while (auto statement = batches.next_statement()) {
    ASSERT_EQ(db.exec(*statement), "");
    ++statements;
  }
  // 10000 rows in 100 statements is 100 rows each.
  EXPECT_EQ(statements, 100);
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\""), 10000);
  // 32 hex digits and 4 hyphens make 36 characters, and the 15th is the version digit, which must
  // be 4.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\" WHERE length(u) <> 36 OR substr(u, 15, 1) <> '4'"), 0);
  // The upper limit is 2100-01-01 00:00:00 UTC in milliseconds, itself a permitted value.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\" WHERE ts < 0 OR ts > 4102444800000"), 0);
  EXPECT_EQ(db.scalar("SELECT count(DISTINCT u) FROM \"t x\""), 10000);
  // date() gives NULL for text it cannot read and rolls an impossible day over, turning 2023-02-30
  // into 2023-03-02, so a wrong month length would show as a difference.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\" WHERE date(d) IS NULL OR date(d) <> d"), 0);
  EXPECT_EQ(db.scalar("SELECT count(*) FROM \"t x\" WHERE datetime(dt) <> dt"), 0);
}

}  // namespace
