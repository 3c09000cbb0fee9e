// The large replies on their way into a page (reply_transfers.cpp). All of it
// runs on the web process's main thread.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmorine::web_extension {

// With VELMORINE_START_TRACE set, the steps of a reply's way through this
// process, traced as the shell traces (for the desktop-grid benchmark).
void trace(const char* step);

// When a reply last came, or was let go of by the page.
void note_reply_activity();
gint64 last_reply_activity();

// The script's value; null (the exception cleared) when it threw.
JSCValue* evaluate(JSCContext* js, const std::string& script);

// The shell says a reply of `size` bytes is coming as `token`: the page's
// buffer for it is asked for now.
void reply_announced(JSCContext* js, const std::string& token, std::uint64_t size);

// The announced reply will not come as a file: its buffer is let go.
void reply_withdrawn(const std::string& token);

// The reply's file came (taken: closed here). Its bytes go into the page's
// buffer and to the bridge's receiver `__VELMORINE_IPC__.__handoff(token,
// buffer)`, or the receiver is called with the token, null and the failure.
void reply_arrived(JSCContext* js, const std::string& token, int fd, std::uint64_t size);

// Replies waiting for their buffer or their file.
std::size_t replies_waiting();

// How long a reply waits for its other half before it is dropped (60 s).
void wait_for_replies_at_most(guint seconds);

}  // namespace velmorine::web_extension
