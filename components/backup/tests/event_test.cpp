/*
 * Pins the exact JSON text that backup events are turned into, and the event name formed from a
 * task number.
 */
#include <backup/event.hpp>

#include <gtest/gtest.h>

using namespace velmorine::backup;

TEST(BackupEventPayload, EveryKind) {
  EXPECT_EQ(backup_event_payload(BackupEvent::stdout_total(1048576)), R"({"type":"stdout","value":1048576})");
  // This total is above 4294967295, so a 32-bit counter could not hold it.
  EXPECT_EQ(backup_event_payload(BackupEvent::stdout_total(5000000000)), R"({"type":"stdout","value":5000000000})");
  EXPECT_EQ(backup_event_payload(BackupEvent::completed()), R"({"type":"stdoutcompleted"})");
  // The raw string expects quotes, backslash, tab and line feed as two-character escapes, while é
  // stays unescaped.
  EXPECT_EQ(backup_event_payload(BackupEvent::stderr_line("a \"q\" \\ \t\n é")),
            R"({"type":"stderr","value":"a \"q\" \\ \t\n é"})");
  EXPECT_EQ(backup_event_payload(BackupEvent::exit(0)), R"({"type":"exit","value":0})");
  EXPECT_EQ(backup_event_payload(BackupEvent::exit(-2)), R"({"type":"exit","value":-2})");
  EXPECT_EQ(backup_event_payload(BackupEvent::exit_with_kill()), R"({"type":"exitwithkill"})");
  EXPECT_EQ(backup_event_payload(BackupEvent::io_error("x")), R"({"type":"ioerror","value":"x"})");
  EXPECT_EQ(backup_event_name(0), "backup-task-0");
  EXPECT_EQ(backup_event_name(4294967295u), "backup-task-4294967295");
}
