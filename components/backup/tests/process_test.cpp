// The process runner against small shell stubs: what reaches the backup file,
// which events arrive, and that a failed or cancelled run keeps the previous
// backup.
#include <backup/process.hpp>

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>

using namespace velmorine;
using namespace velmorine::backup;
namespace fs = std::filesystem;
using Kind = BackupEvent::Kind;

namespace {

// Built on the first call and shared by the tests of this process, so it outlives each fixture and
// the runs started in it.
runtime::Runtime& rt() {
  static runtime::Runtime r{2, 1};
  return r;
}

// Gathers events until receive() yields nothing, so it returns only when the run closes its event
// stream. The handle is taken by value so that the coroutine frame owns one while it is suspended.
awaitable<std::vector<BackupEvent>> collect(BackupEvents events) {
  std::vector<BackupEvent> out;
  for (;;) {
    auto e = co_await events->receive();
    if (!e) break;
    out.push_back(std::move(*e));
  }
  co_return out;
}

// Blocks the test thread until the stream ends. The tests look at the target file right after
// this, so they rely on the runner settling the file before it closes the stream. The run is taken
// by reference and its kill sender stays alive meanwhile; releasing it would end the tool.
std::vector<BackupEvent> all_events(BackupProcess& run) {
  return runtime::block_on(rt().executor(), collect(run.events)).value();
}

// The script is one argument of sh -c, so pipes, quotes and redirections in it are handled by the
// shell.
BackupCommand shell(std::string script) { return BackupCommand{"sh", {"-c", std::move(script)}, {}}; }

// A file that cannot be opened gives an empty string, the same as an empty file; tests that care
// about the difference ask fs::exists or fs::file_size.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stdout progress events are left out by default, because their number depends on how the output
// happens to be split into reads.
std::vector<Kind> kinds(const std::vector<BackupEvent>& events, bool with_stdout = false) {
  std::vector<Kind> out;
  for (const auto& e : events)
    if (with_stdout || e.kind != Kind::Stdout) out.push_back(e.kind);
  return out;
}

std::vector<std::string> stderr_lines(const std::vector<BackupEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.kind == Kind::Stderr) out.push_back(e.text);
  return out;
}

// Gives each test its own folder. `target` is built from `dir`, so `dir` must stay declared before
// it.
struct Runner : ::testing::Test {
  test_support::TempDir dir;
  fs::path target = dir.path() / "backup.sql";
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // a run starts.
  void old_backup() { std::ofstream(target) << "old backup"; }
  // Starts a run that is expected to start; an empty `path` stands for `target`. A failure is
  // recorded with EXPECT, since ASSERT cannot be used in a function that returns a value.
  BackupProcess start(BackupCommand command, std::string path = {}) {
    auto run = run_backup_process(std::move(command), path.empty() ? target.string() : path);
    EXPECT_TRUE(run) << (run ? "" : run.error());
    return run ? std::move(*run) : BackupProcess{};
  }
};

}  // namespace

TEST_F(Runner, OutputOfEverySizeReachesTheFileAndTotalsGrow) {
  // One byte, both sides of the chunk size, and 5 MiB + 7 = 5242887 bytes, which does not end on a
  // round boundary.
  for (std::size_t size : {std::size_t{1}, stdout_chunk_size - 1, stdout_chunk_size, stdout_chunk_size + 1,
                           std::size_t{5} * 1024 * 1024 + 7}) {
    // The old text is 10 bytes long, so in the one-byte run a size of 1 shows that nothing of it
    // remained.
    old_backup();
    auto run = start(shell("head -c " + std::to_string(size) + " /dev/zero | tr '\\0' 'x'"));
    auto events = all_events(run);
    std::uint64_t last = 0;
    for (const auto& e : events) {
      if (e.kind != Kind::Stdout) continue;
      // Each Stdout event carries the running total and not the size of its piece, so the values
      // must rise strictly and the last one equals the whole output.
      EXPECT_GT(e.bytes, last);
      last = e.bytes;
    }
    EXPECT_EQ(last, size);
    // Exit comes before StdoutCompleted, also for a successful run.
    EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::Exit, Kind::StdoutCompleted})) << size;
    EXPECT_EQ(events.back().kind, Kind::StdoutCompleted);
    EXPECT_EQ(fs::file_size(target), size);
    EXPECT_FALSE(fs::exists(target.string() + ".partial"));
  }
}

TEST_F(Runner, StderrLinesKeepTheirBreaksAndInvalidUtf8IsReplaced) {
  // The raw string leaves the escapes to the shell's printf: \377 is the byte 0xFF, which is never
  // valid in UTF-8, and \303\251 is é. The last text has no line feed and must still arrive when
  // the stream ends.
  auto run = start(shell(R"(printf 'one\r\ntwo\n\377bad\n' >&2; printf 'caf\303\251 last' >&2; printf 'out')"));
  auto events = all_events(run);
  // EF BF BD is U+FFFD, the replacement character. Its literal is split before "bad" because b, a
  // and d are hex digits and would otherwise be read as part of the \xBD escape.
  EXPECT_EQ(stderr_lines(events),
            (std::vector<std::string>{"one\r\n", "two\n", "\xEF\xBF\xBD" "bad\n", "caf\xC3\xA9 last"}));
  EXPECT_EQ(file_text(target), "out");
}

TEST_F(Runner, LongStderrLinesArriveInPiecesAndNothingIsLost) {
  // 20,000 bytes of two-byte characters and a short tail; the tool also
  // writes a lot after it, which it could not if the pipe stopped draining.
  auto run = start(shell(
      R"(i=0; while [ $i -lt 10000 ]; do printf '\303\251'; i=$((i+1)); done >&2; printf 'end\n' >&2; )"
      R"(head -c 200000 /dev/zero >&2; echo done)"));
  auto events = all_events(run);
  auto lines = stderr_lines(events);
  // The loop further down reads lines[0] to lines[2], so the test has to stop here if there are
  // fewer.
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), stderr_line_cap);
    joined += l;
  }
  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += "\xC3\xA9";
  // The 4 is the length of "end\n".
  EXPECT_EQ(joined.substr(0, expected.size() + 4), expected + "end\n");
  // 20,000 + 4 + 200,000 = 220,004 bytes: zero bytes are valid UTF-8, so they pass through one for
  // one and change no length.
  EXPECT_EQ(joined.size(), expected.size() + 4 + 200000);
  // A cut in the middle of a two-byte character would leave two invalid halves and show up as
  // replacement characters, so cuts must fall between characters.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(file_text(target), "done\n");
}

TEST_F(Runner, ALineFinishedByALaterReadIsStillCutAtTheCap) {
  // The first half waits in the runner while the tool pauses; the read that
  // brings the second half and the newline makes one line past the cap.
  auto run = start(shell(R"(head -c 5000 /dev/zero | tr '\0' a >&2; sleep 0.2; )"
                         R"(head -c 5000 /dev/zero | tr '\0' b >&2; echo >&2; echo done)"));
  auto lines = stderr_lines(all_events(run));
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), stderr_line_cap);
    joined += l;
  }
  // 5,000 + 5,000 + 1 = 10,001 bytes, with the line feed kept in the last piece.
  EXPECT_EQ(joined, std::string(5000, 'a') + std::string(5000, 'b') + "\n");
  EXPECT_EQ(file_text(target), "done\n");
}

TEST_F(Runner, ExitCodesAndAFailedToolKeepsTheOldBackup) {
  old_backup();
  auto run = start(shell("printf partial; exit 3"));
  auto events = all_events(run);
  // The tool did write output, but with a non-zero exit code no StdoutCompleted follows, which is
  // how a listener tells that no new backup was made.
  EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::Exit}));
  EXPECT_EQ(events.back().code, 3);
  EXPECT_EQ(file_text(target), "old backup");
  EXPECT_FALSE(fs::exists(target.string() + ".partial"));

  // $$ is the process id of the shell itself, so the tool dies from the signal instead of exiting.
  auto signalled = start(shell("printf x; kill -TERM $$"));
  auto se = all_events(signalled);
  ASSERT_EQ(kinds(se), (std::vector<Kind>{Kind::Exit}));
  // Death by a signal is reported the way shells do it, as 128 plus the signal number: SIGTERM is
  // 15, which gives 143.
  EXPECT_EQ(se.back().code, 128 + 15);
  EXPECT_EQ(file_text(target), "old backup");
}

// A tool that writes nothing to standard output gets no StdoutCompleted and does not replace the
// target, even though it exits with 0.
TEST_F(Runner, NoOutputCreatesNoFile) {
  old_backup();
  auto run = start(shell("echo only-errors >&2"));
  auto events = all_events(run);
  auto got = kinds(events);
  std::sort(got.begin(), got.end());  // the two activities race
  // Sorting goes by the enumerators' values, so Stderr stands first here whichever event arrived
  // first.
  EXPECT_EQ(got, (std::vector<Kind>{Kind::Stderr, Kind::Exit}));
  EXPECT_EQ(file_text(target), "old backup");
}

TEST_F(Runner, KillEndsTheToolAndItsChildrenAndKeepsTheOldBackup) {
  old_backup();
  // One sleep runs in the background and one in the foreground. Both inherit the shell's output
  // pipes, so a child that survived the kill could hold them open for up to a minute.
  auto run = start(shell("printf started; sleep 60 & sleep 60; wait"));
  // The partial file exists once the first output has been written.
  for (int i = 0; i < 500 && !fs::exists(target.string() + ".partial"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above gives up after 500 × 10 ms = 5 seconds and the kill is sent in either case.
  run.kill.send();
  auto events = all_events(run);
  // ExitWithKill takes the place of Exit; a killed run does not report both.
  EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::ExitWithKill}));
  EXPECT_EQ(file_text(target), "old backup");
  EXPECT_FALSE(fs::exists(target.string() + ".partial"));
  // A second request after the end does nothing.
  run.kill.send();
}

TEST_F(Runner, ReleasingEveryKillSenderEndsTheTool) {
  auto run = start(shell("sleep 60"));
  auto events = run.events;
  // Assigning an empty sender releases the one this test holds. That counts as a kill request, so
  // a caller has to keep its sender for as long as the tool should run.
  run.kill = KillSender{};
  auto got = runtime::block_on(rt().executor(), collect(events)).value();
  EXPECT_EQ(kinds(got), (std::vector<Kind>{Kind::ExitWithKill}));
}

TEST_F(Runner, AMissingFolderIsAnIoErrorAndTheToolIsKilled) {
  // The run itself starts, as the runner reports an unusable path through an event and not through
  // its return value. The long sleep shows that the tool is ended and not waited for.
  auto run = start(shell("printf data; sleep 60"), (dir.path() / "no-such-folder" / "b.sql").string());
  auto events = all_events(run);
  ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::IoError, Kind::ExitWithKill}));
  // Code 2 is ENOENT; the text has the form of a Rust debug print of a system error, and the whole
  // of it is compared.
  EXPECT_EQ(events[0].text, R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-folder"));
}

// Both paths fail to open with a system error: 2 is ENOENT for the empty path, 21 is EISDIR for
// the one ending in a slash.
TEST_F(Runner, AnEmptyPathOrAFolderIsAnIoError) {
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })"},
      {dir.path().string() + "/", R"(Os { code: 21, kind: IsADirectory, message: "Is a directory" })"},
  };
  for (const auto& c : cases) {
    // Called directly because start() would replace the empty path with the target.
    auto run = run_backup_process(shell("printf data; sleep 60"), c.path);
    ASSERT_TRUE(run);
    auto events = all_events(*run);
    ASSERT_EQ(kinds(events), (std::vector<Kind>{Kind::IoError, Kind::ExitWithKill})) << c.path;
    EXPECT_EQ(events[0].text, c.error);
  }
  // Not even a partial file may be left in the folder.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A tool that cannot be started is an error of the call itself, with no run and no events, unlike
// a file that cannot be written.
TEST_F(Runner, AToolThatCannotStart) {
  auto run = run_backup_process(BackupCommand{"velmorine-no-such-tool", {}, {}}, target.string());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(),
            R"(Failed to run command: Os { code: 2, kind: NotFound, message: "No such file or directory" })");
  // A folder exists but cannot be executed, which gives 13, EACCES, instead of 2.
  auto folder = run_backup_process(BackupCommand{dir.path().string(), {}, {}}, target.string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(),
            R"(Failed to run command: Os { code: 13, kind: PermissionDenied, message: "Permission denied" })");
}

TEST_F(Runner, EnvironmentAdditionsReplaceInheritedValuesAndStdinIsEmpty) {
  ::setenv("VELMORINE_BACKUP_TEST", "inherited", 1);
  ::setenv("VELMORINE_BACKUP_KEPT", "kept", 1);
  // cat copies standard input to the output. With an empty input it ends at once and adds nothing,
  // so the file holds only what printf wrote.
  BackupCommand c = shell(R"(printf '%s %s ' "$VELMORINE_BACKUP_TEST" "$VELMORINE_BACKUP_KEPT"; cat)");
  c.environment = {{"VELMORINE_BACKUP_TEST", "added"}};
  auto run = start(std::move(c));
  // The events are not looked at, but the wait is needed before the file is read.
  all_events(run);
  EXPECT_EQ(file_text(target), "added kept ");
}

TEST_F(Runner, HomeExpansion) {
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(expand_home("~"), "/home/someone");
  EXPECT_EQ(expand_home("~/b.sql"), "/home/someone/b.sql");
  // The tilde stands for the home folder only when it is the whole path or is followed by a slash,
  // and only at the start.
  EXPECT_EQ(expand_home("~other/b.sql"), "~other/b.sql");
  EXPECT_EQ(expand_home("/tmp/~/b.sql"), "/tmp/~/b.sql");
}

TEST_F(Runner, ADumpThatFailsItsCheckKeepsTheOldBackup) {
  // Both checks are on: one refuses a dump with error lines in it, the other a dump that holds
  // only the opening and closing statements.
  const DumpCheck file_dump{.error_lines_fail = true, .frame_only_is_empty = true};
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> stderr_lines;
    std::string refusal;
  };
  const std::string reported = R"(Custom { kind: InvalidData, error: "the dump tool reported an error; the previous backup is kept" })";
  const std::vector<Case> cases = {
      {"an error inside the dump, exit 0",
       R"(printf 'PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n/**** ERROR: (26) file is not a database *****/\nROLLBACK; -- due to errors\n')",
       {"/**** ERROR: (26) file is not a database *****/\n"},
       reported},
      {"nothing but the frame", R"(printf 'PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCOMMIT;\n')",
       {},
       R"(Custom { kind: InvalidData, error: "the dump holds no table; the previous backup is kept" })"},
  };
  for (const auto& c : cases) {
    old_backup();
    BackupCommand command = shell(c.script);
    command.check = file_dump;
    auto run = start(std::move(command));
    auto events = all_events(run);
    // The first script writes nothing to standard error; its error line is found in the dump and
    // reported as a Stderr event, so the reason reaches the log.
    EXPECT_EQ(stderr_lines(events), c.stderr_lines) << c.name;
    ASSERT_EQ(events.back().kind, Kind::IoError) << c.name;
    EXPECT_EQ(events.back().text, c.refusal) << c.name;
    for (const auto& e : events) EXPECT_NE(e.kind, Kind::StdoutCompleted) << c.name;
    EXPECT_EQ(file_text(target), "old backup") << c.name;
    // One entry, the old backup, means that no temporary file is left under whatever name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.name;
  }

  // The same check passes a dump with a table in it.
  BackupCommand good = shell(R"(printf 'PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\nCREATE TABLE t(x);\nCOMMIT;\n')");
  good.check = file_dump;
  auto run = start(std::move(good));
  auto events = all_events(run);
  EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::Exit, Kind::StdoutCompleted}));
  EXPECT_NE(file_text(target).find("CREATE TABLE t(x);"), std::string::npos);

  // A warning on standard error with exit 0 is no failure: the dump that
  // passes its check is the backup, and the warning reaches the log.
  old_backup();
  BackupCommand warned = shell(R"(echo 'Warning: the locale is not set' >&2; printf 'CREATE TABLE w(x);\n')");
  warned.check = file_dump;
  auto warned_run = start(std::move(warned));
  auto warned_events = all_events(warned_run);
  EXPECT_EQ(stderr_lines(warned_events), (std::vector<std::string>{"Warning: the locale is not set\n"}));
  // The Stderr event races with the other two, so it is taken out before the order is compared.
  std::vector<Kind> finals;
  for (auto k : kinds(warned_events))
    if (k != Kind::Stderr) finals.push_back(k);
  EXPECT_EQ(finals, (std::vector<Kind>{Kind::Exit, Kind::StdoutCompleted}));
  EXPECT_EQ(file_text(target), "CREATE TABLE w(x);\n");
}

TEST_F(Runner, ThePartialFileIsNeverOpenedThroughALinkOrAnOldFile) {
  old_backup();
  fs::path victim = dir.path() / "victim";
  std::ofstream(victim) << "not to be touched";
  fs::path partial = target.string() + ".partial";
  // Opening this name for writing in the usual way would follow the link and overwrite the victim.
  fs::create_symlink(victim, partial);
  auto run = start(shell("printf 'new backup'"));
  auto events = all_events(run);
  EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::Exit, Kind::StdoutCompleted}));
  EXPECT_EQ(file_text(target), "new backup");
  EXPECT_EQ(file_text(victim), "not to be touched");
  // The link is still in place and the backup still arrived, so the runner must have written under
  // another name.
  EXPECT_TRUE(fs::is_symlink(partial));

  // A leftover partial file of an earlier run is left alone as well.
  fs::remove(partial);
  std::ofstream(partial) << "left over";
  auto second = start(shell("printf 'newer backup'"));
  all_events(second);
  EXPECT_EQ(file_text(target), "newer backup");
  EXPECT_EQ(file_text(partial), "left over");
  // The three entries are the target, the victim and the left-over file; the name used instead is
  // gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST_F(Runner, TheBackupFilePathIsCheckedBeforeAnythingStarts) {
  std::ofstream(dir.path() / "plain-file") << "x";
  struct Case {
    std::string path;
    std::string expected;  // "=" and the path, or the error
  };
  const std::string d = dir.path().string();
  const std::vector<Case> cases = {
      {d + "/b.sql", "=" + d + "/b.sql"},
      {"", "No backup file was given"},
      {d + "/", "'" + d + "/' is a folder, not a file"},
      {d, "'" + d + "' is a folder, not a file"},
      {d + "/Downloads/b.sql", "The folder '" + d + "/Downloads' does not exist"},
      {d + "/plain-file/b.sql", "'" + d + "/plain-file' is not a folder"},
  };
  for (const auto& c : cases) {
    // The "=" in front of a returned path keeps it from being mistaken for an error text.
    auto got = backup_file_path(c.path);
    EXPECT_EQ(got ? "=" + *got : got.error(), c.expected) << c.path;
  }
  ::setenv("HOME", d.c_str(), 1);
  // The tilde is expanded before the folder is checked, and the message names only the folder, so
  // {name} does not appear in it.
  EXPECT_EQ(backup_file_path("~/Downloads/{name}.sql").error(), "The folder '" + d + "/Downloads' does not exist");
  EXPECT_EQ(*backup_file_path("~/b.sql"), d + "/b.sql");
}

TEST_F(Runner, BackupsAreReadableByTheirOwnerOnlyAndNeverLooserThanTheFileTheyReplace) {
  // The umask belongs to the whole process: it is fixed here so the modes do not depend on the
  // caller's setting, and put back at the end.
  const mode_t old_umask = ::umask(022);
  struct Case {
    std::optional<mode_t> previous;  // the mode of the file replaced, if any
    mode_t expected;
  };
  // The expected mode is the previous one masked with 0600, or 0600 with no previous file: 0640 &
  // 0600 = 0600, 0200 & 0600 = 0200.
  for (const Case& c : {Case{std::nullopt, 0600}, Case{0644, 0600}, Case{0666, 0600}, Case{0400, 0400},
                        Case{0640, 0600}, Case{0200, 0200}}) {
    // Needed between rounds: the 0400 file of one round could refuse the write that prepares the
    // next.
    fs::remove(target);
    if (c.previous) {
      old_backup();
      ::chmod(target.c_str(), *c.previous);
    }
    auto run = start(shell("printf 'new backup'"));
    EXPECT_EQ(kinds(all_events(run)), (std::vector<Kind>{Kind::Exit, Kind::StdoutCompleted}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask keeps the permission and special bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (c.previous ? *c.previous : 0);
  }
  ::umask(old_umask);
}

// The folder is renamed while the tool still writes: the backup still lands in
// the folder (now under its new name) and no partial file is left anywhere,
// whether the run succeeds or fails.
TEST_F(Runner, AFolderRenamedDuringTheRunGetsItsBackupAndKeepsNoPartialFile) {
  for (int exit_code : {0, 3}) {
    fs::path folder = dir.path() / "dumps";
    fs::path moved = dir.path() / ("moved-" + std::to_string(exit_code));
    // The signal file lies outside the folder that is renamed, so the script finds it at the same
    // path throughout.
    fs::path go = dir.path() / ("go-" + std::to_string(exit_code));
    fs::create_directory(folder);
    auto run = start(shell("printf 'first part '; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; "
                           "printf 'second part'; exit " + std::to_string(exit_code)),
                     (folder / "b.sql").string());
    for (int i = 0; i < 6000 && !fs::exists(folder / "b.sql.partial"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait lasts at most 6000 × 10 ms = 60 seconds. Without the partial file the rename would
    // not fall in the middle of the run, so the test stops here.
    ASSERT_TRUE(fs::exists(folder / "b.sql.partial"));
    fs::rename(folder, moved);
    // Creating this file lets the script leave its loop and write the second part, which therefore
    // comes after the rename.
    std::ofstream(go) << "";
    auto events = all_events(run);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(moved)) left.push_back(e.path().filename().string());
    if (exit_code == 0) {
      EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::Exit, Kind::StdoutCompleted}));
      EXPECT_EQ(left, (std::vector<std::string>{"b.sql"}));
      EXPECT_EQ(file_text(moved / "b.sql"), "first part second part");
    } else {
      EXPECT_EQ(kinds(events), (std::vector<Kind>{Kind::Exit}));
      // The streamed text is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(left.empty()) << left.front();
    }
    // The runner must not create the old folder again in order to place its file.
    EXPECT_FALSE(fs::exists(folder));
  }
}
