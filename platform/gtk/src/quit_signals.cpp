// The signals a session sends when it ends (and a terminal's Ctrl+C) quit the
// application the way it quits itself: the pages settle their stores, the
// open windows' geometry is saved, the connections are closed. A second
// signal while that is under way ends the process at once.
#include "gtk_shell_impl.hpp"

#include <glib-unix.h>

#include <csignal>

namespace velmorine::platform_gtk {
namespace {

struct QuitSignal {
  Shell* shell;
  int signal;
};

gboolean on_quit_signal(gpointer data) {
  auto* s = static_cast<QuitSignal*>(data);
  static bool quitting = false;
  if (quitting) {
    std::signal(s->signal, SIG_DFL);
    std::raise(s->signal);
    return G_SOURCE_CONTINUE;  // not reached: the default action ends the process
  }
  quitting = true;
  s->shell->quit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::vector<guint> quit_on_signals(Shell& shell) {
  std::vector<guint> sources;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    sources.push_back(g_unix_signal_add_full(G_PRIORITY_HIGH, signal, on_quit_signal, new QuitSignal{&shell, signal},
                                             [](gpointer p) { delete static_cast<QuitSignal*>(p); }));
  return sources;
}

}  // namespace velmorine::platform_gtk
