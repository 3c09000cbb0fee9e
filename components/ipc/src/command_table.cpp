/*
 * Finds commands by name and passes a finished command's outcome to its reply. The index maps each
 * name to a position in the entry list, and find returns a pointer into that list, which must not
 * outlive the table. An outcome leads to exactly one call on the reply, either an error or one of
 * the success forms.
 */
#include <ipc/command_table.hpp>

#include <cstdio>
#include <cstdlib>

namespace velmorine::ipc {

void answer(Reply& reply, CommandOutcome outcome) {
  if (!outcome) {
    reply.error(std::move(outcome.error().json_value));
    return;
  }
  // The last branch uses std::get, which throws for any other alternative, so a new reply kind
  // needs its own test ahead of it.
  if (auto* json = std::get_if<JsonReply>(&*outcome)) reply.json(std::move(json->text));
  else if (auto* bytes = std::get_if<BytesReply>(&*outcome)) reply.bytes(std::move(bytes->data));
  else reply.bytes_in_pieces(std::move(std::get<PiecesReply>(*outcome).data));
}

CommandTable::CommandTable(std::vector<CommandEntry> entries) : entries_(std::move(entries)) {
  index_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // A name declared twice is a programming error in the one static list.
    if (!index_.emplace(entries_[i].name, i).second) {
      std::fprintf(stderr, "command declared twice: %s\n", entries_[i].name.c_str());
      std::abort();
    }
  }
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

namespace detail {
std::string unexpected_failure_text(const std::exception& e) { return std::string("Command failed: ") + e.what(); }
}  // namespace detail

}  // namespace velmorine::ipc
