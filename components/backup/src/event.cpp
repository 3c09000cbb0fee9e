/*
 * Builds the JSON payload and the channel name for a backup event. Only some kinds carry a value:
 * an exit with code 0 gives {"type":"exit","value":0}, while a kill gives just its type.
 */
#include <backup/event.hpp>

#include <json/write.hpp>

namespace velmorine::backup {

const char* wire_name(BackupEvent::Kind kind) {
  switch (kind) {
    case BackupEvent::Kind::Stdout: return "stdout";
    case BackupEvent::Kind::StdoutCompleted: return "stdoutcompleted";
    case BackupEvent::Kind::Stderr: return "stderr";
    case BackupEvent::Kind::Exit: return "exit";
    case BackupEvent::Kind::ExitWithKill: return "exitwithkill";
    case BackupEvent::Kind::IoError: return "ioerror";
  }
  // Reached only by a value outside the enumerators.
  return "ioerror";
}

std::string backup_event_payload(const BackupEvent& event) {
  std::string out = "{\"type\":\"";
  out += wire_name(event.kind);
  out += '"';
  switch (event.kind) {
    case BackupEvent::Kind::Stdout: out += ",\"value\":" + std::to_string(event.bytes); break;
    case BackupEvent::Kind::Exit: out += ",\"value\":" + std::to_string(event.code); break;
    case BackupEvent::Kind::Stderr:
    case BackupEvent::Kind::IoError:
      out += ",\"value\":";
      // Free text needs JSON escaping, unlike the numbers above, which are appended directly.
      json::append_string(out, event.text);
      break;
    default: break;
  }
  out += '}';
  return out;
}

std::string backup_event_name(std::uint32_t id) { return "backup-task-" + std::to_string(id); }

}  // namespace velmorine::backup
