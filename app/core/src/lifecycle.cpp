#include <app/lifecycle.hpp>

#include <app/windows.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

namespace velmorine::app {
namespace {

template <class T>
T nearest_clamped(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);  // halves away from zero
  if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(r);
}

std::optional<WindowState> read_geometry(App& app, const std::string& label) {
  auto scale = app.shell.scale_factor(label);
  if (!scale) return std::nullopt;
  auto inner = app.shell.inner_size(label);
  if (!inner) return std::nullopt;
  auto outer = app.shell.outer_position(label);
  if (!outer) return std::nullopt;
  return to_logical(*scale, *inner, *outer);
}

}  // namespace

WindowState to_logical(double scale, platform::PhysicalSize inner, platform::PhysicalPosition outer) {
  WindowState s;
  s.width = nearest_clamped<std::uint32_t>(inner.width / scale);
  s.height = nearest_clamped<std::uint32_t>(inner.height / scale);
  s.x = nearest_clamped<std::int32_t>(outer.x / scale);
  s.y = nearest_clamped<std::int32_t>(outer.y / scale);
  return s;
}

void on_window_close_requested(App& app, const std::string& label) {
  auto& states = app.window_state_manager();
  if (!states.is_removed(label)) {
    if (auto geometry = read_geometry(app, label)) {
      states.insert(label, *geometry);
      states.sync_window_state();
    }
  }

  const std::string connections(kConnectionsLabel);
  if (label != connections && app.shell.window_labels().size() == 1) {
    // Keeps the application alive. A failure is reported but, unlike a
    // crash, leaves the process (and the store) in a sane state; the shell
    // then ends the application normally as no window is left.
    auto shown = open_connections_window(app);
    if (!shown) {
      std::fprintf(stderr, "Failed to show connections window: %s\n", shown.error().c_str());
      std::fflush(stderr);
    }
  }

  if (label == connections || label == kSettingsLabel) return;
  (void)wait_on_runtime(app, app.services->remove_connection(label));
}

void on_app_exit(App& app) {
  if (!app.window_states) return;
  auto labels = app.shell.window_labels();
  if (labels.empty()) return;
  for (const auto& label : labels) {
    auto geometry = read_geometry(app, label);
    if (!geometry) return;  // entries inserted so far stay in memory only
    app.window_states->insert(label, *geometry);
  }
  app.window_states->sync_window_state();
}

}  // namespace velmorine::app
