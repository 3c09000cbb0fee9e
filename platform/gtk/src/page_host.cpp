// The page operations that need the window system: window controls, zoom,
// dialogs, clipboard, opener, native menus, restart.
#include "gtk_shell_impl.hpp"

#include <platform/page_security.hpp>
#include <platform_gtk/gtk_shell.hpp>

#include <optional>

#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/ids.hpp>

namespace velmorine::platform_gtk {
namespace {

// A text as a JSON string; bytes that are not UTF-8 (file names, clipboard
// contents) are replaced, so the page always receives valid JSON.
std::string text_json(std::string_view s) {
  std::string out;
  json::append_string(out, runtime::utf8_lossy(s));
  return out;
}

// Members of the page's argument objects. A member of another type counts as
// absent: a page that sends a number for a title gets the default, not a
// failed operation.
std::string text_of(const json::Value& object, std::string_view key, std::string fallback = {}) {
  // find_string gives a pointer into the object, or null when the key is missing or holds another
  // type; the text is copied out, so the result does not depend on the object's lifetime.
  const std::string* text = object.find_string(key);
  return text != nullptr ? *text : fallback;
}
bool flag_of(const json::Value& object, std::string_view key, bool fallback) {
  const json::Value* v = object.find(key);
  return v && v->is_bool() ? v->as_bool() : fallback;
}
// An empty result lets a caller tell a missing number from a given 0, which menu_popup needs for a
// click at the page's edge.
std::optional<double> number_of(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_double();
}
// Returns a reference, either into the object or to one shared empty array, so callers can loop
// without a null check. The object must outlive the loop.
const json::Array& array_of(const json::Value& object, std::string_view key) {
  static const json::Array none;
  const json::Value* v = object.find(key);
  return v && v->is_array() ? v->as_array() : none;
}

// What a file dialog needs after its command's handler has returned. It remembers whether several
// files were allowed, because that decides the shape of the answer.
struct DialogState {
  std::unique_ptr<Reply> reply;
  bool multiple = false;
};

void add_filters(GtkFileChooser* chooser, const json::Value& args) {
  for (const auto& f : array_of(args, "filters")) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_of(f, "name", "Files").c_str());
    for (const auto& ext : array_of(f, "extensions")) {
      if (!ext.is_string()) continue;
      // Extensions come without their dot: "csv" becomes the pattern "*.csv", while "*" stays as
      // it is and matches every file.
      auto pattern = ext.as_string() == "*" ? std::string("*") : "*." + ext.as_string();
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    // The chooser takes over the new filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Ends a dialog started by show_file_dialog: it takes back the state released there, answers the
// page and drops the dialog's reference. Any response but an accept answers null.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogState> state(static_cast<DialogState*>(data));
  std::string result = "null";
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The answer's shape follows the request and not the number of files: with several allowed,
    // one chosen file still gives an array such as ["/tmp/a.csv"]; otherwise the answer is a plain
    // string.
    if (state->multiple) {
      result = "[";
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* l = files; l != nullptr; l = l->next) {
        // A size above 1 means that something already follows the opening bracket, so the first
        // name gets no comma before it.
        if (result.size() > 1) result += ",";
        result += text_json(static_cast<char*>(l->data));
        // GTK hands over both the names and the list, so each name is freed in the loop and the
        // list's nodes after it.
        g_free(l->data);
      }
      g_slist_free(files);
      result += "]";
    } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
      result = text_json(name);
      g_free(name);
    }
  }
  state->reply->json(std::move(result));
  g_object_unref(dialog);
}

// One native menu's answer: the chosen item's id, or null. Answered exactly
// once, when the menu has closed; a menu destroyed unanswered (its window
// went away) answers null.
struct MenuState {
  std::unique_ptr<Reply> reply;
  json::Value chosen;
  void answer() {
    // An empty reply means the answer is already out. This is what lets the destructor call
    // answer() again after the idle callback has done so.
    if (!reply) return;
    reply->json(json::to_compact(chosen));
    reply.reset();
  }
  ~MenuState() { answer(); }
};

// The trigger GTK places and grabs a popup with: a press at the pointer's
// last place over the page, at the current time (a command's handler has no
// event of its own, and an old event's time could lose the grab).
GdkEvent* menu_trigger(GtkWin* win) {
  // Null until the view is realized, so menu_popup checks that before it calls this.
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(win->view));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // The event must own a reference to its window, because gdk_event_free gives one up.
  event->button.window = GDK_WINDOW(g_object_ref(target));
  event->button.time = GDK_CURRENT_TIME;
  event->button.button = 3;
  event->button.x = win->pointer_x;
  event->button.y = win->pointer_y;
  if (pointer != nullptr) gdk_event_set_device(event, pointer);
  return event;
}

// Fills a menu from the page's items and calls itself for submenus. Every level shares the one
// state, so a choice deep in a submenu lands in the same place. The state is a plain pointer here;
// the top menu owns it.
void build_menu(GtkWidget* menu, const json::Array& items, MenuState* state) {
  for (const auto& item : items) {
    if (!item.is_object() || flag_of(item, "hidden", false)) continue;
    if (flag_of(item, "separator", false)) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    GtkWidget* entry = gtk_menu_item_new_with_label(text_of(item, "label").c_str());
    // "enabled" wins when it is given, and "disabled" only supplies its default: {"disabled":
    // true} greys the item out, but {"enabled": true, "disabled": true} leaves it usable.
    gtk_widget_set_sensitive(entry, flag_of(item, "enabled", !flag_of(item, "disabled", false)));
    // "subitems" is looked at only when there is no "items" member at all. An "items" that is not
    // an array makes the item an ordinary entry.
    const char* children = item.find("items") ? "items" : "subitems";
    const json::Value* nested = item.find(children);
    if (nested && nested->is_array()) {
      GtkWidget* sub = gtk_menu_new();
      build_menu(sub, nested->as_array(), state);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), sub);
    } else {
      const json::Value* given = item.find("id");
      // The entry keeps its own copy of the id, freed with the entry, so the menu can outlast the
      // call's arguments. An item without an id answers null when chosen, the same as a menu
      // closed without a choice.
      auto* id = new json::Value(given ? *given : json::Value());
      g_object_set_data_full(G_OBJECT(entry), "velmorine-id", id,
                             [](gpointer p) { delete static_cast<json::Value*>(p); });
      // Only records the choice. The reply goes out later, from the idle callback that menu_popup
      // queues on "deactivate".
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
                         static_cast<MenuState*>(data)->chosen =
                             *static_cast<json::Value*>(g_object_get_data(G_OBJECT(mi), "velmorine-id"));
                       }),
                       state);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
}

void ok(PageCall& call) { call.reply->json("null"); }

// Passes a missing window on as null, which GTK's dialogs accept as having no parent.
GtkWindow* window_of(GtkWin* win) { return win != nullptr ? GTK_WINDOW(win->window) : nullptr; }

// A file chooser, modal over the page's window when it still has one.
enum class FileDialog { Open, Save };
// Returns as soon as the dialog is on screen; on_dialog_response answers later. The reply moves
// into the dialog's state, so callers must not use call.reply afterwards.
void show_file_dialog(GtkWindow* window, FileDialog kind, PageCall& call) {
  const json::Value& args = call.args;
  bool save = kind == FileDialog::Save;
  bool directory = flag_of(args, "directory", false);
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto title = text_of(args, "title", save ? "Save" : "Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), window, action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  auto state = std::make_unique<DialogState>();
  // Saving has one target, so "multiple" is ignored there, as "directory" is in the choice of
  // action above.
  state->multiple = !save && flag_of(args, "multiple", false);
  gtk_file_chooser_set_select_multiple(chooser, state->multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (auto dp = text_of(args, "defaultPath"); !dp.empty()) {
    std::filesystem::path p(dp);
    // A save path that is not an existing folder is split: "/home/me/report.csv" opens in /home/me
    // with report.csv filled in, and a bare "report.csv" sets only the name. Otherwise the whole
    // path is taken as the folder.
    if (save && !std::filesystem::is_directory(p)) {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    }
  }
  add_filters(chooser, args);
  state->reply = std::move(call.reply);
  // From here the response handler owns the state; release() keeps this function from freeing it
  // on return.
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), state.release());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// A message, or a question answered OK or Cancel.
enum class MessageDialog { Message, Confirm };
void show_message_dialog(GtkWindow* window, MessageDialog kind, PageCall& call) {
  const json::Value& args = call.args;
  bool confirm = kind == MessageDialog::Confirm;
  auto level = text_of(args, "kind", "info");
  // An error or warning level decides the icon even for a question, so a confirm of kind "warning"
  // shows the warning icon with OK and Cancel. The question icon is for confirms of any other
  // kind.
  GtkMessageType type = level == "error" ? GTK_MESSAGE_ERROR : level == "warning" ? GTK_MESSAGE_WARNING
                        : confirm        ? GTK_MESSAGE_QUESTION
                                         : GTK_MESSAGE_INFO;
  // The message goes in as an argument of "%s" and not as the format itself, so a text like "100 %
  // done" is shown as written.
  GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_MODAL, type,
                                             confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                             text_of(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_of(args, "title").c_str());
  // The reply moves to the heap because the dialog outlives this call; the response handler takes
  // it back and frees it.
  auto* state = new std::unique_ptr<Reply>(std::move(call.reply));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     // Closing the dialog without a button also arrives here as a response, and
                     // counts as "false".
                     std::unique_ptr<std::unique_ptr<Reply>> r(static_cast<std::unique_ptr<Reply>*>(data));
                     (*r)->json(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ? "true" : "false");
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   state);
  gtk_widget_show(dialog);
}

}  // namespace

// The page's own window, for the operations that act on it; a page whose
// window has gone is told so.
GtkWin* GtkShell::page_window(PageCall& call) {
  GtkWin* win = find(call.label);
  // A null result means the reply has been used for this error, so callers must return without
  // answering again.
  if (win == nullptr) call.reply->error(text_json("window not found: " + call.label));
  return win;
}

void GtkShell::window_show(PageCall& call) {
  if (GtkWin* win = page_window(call)) show_for_page(win), ok(call);
}

void GtkShell::window_close(PageCall& call) {
  // Answer first: the page goes away with its window.
  ok(call);
  // The label is copied because the posted work may run after the call object is gone.
  std::string l = call.label;
  post([this, l] { (void)close(l); });
}

// A window built not minimizable or not maximizable (the settings window)
// stays as it is when its page asks (a double click on its title bar).
void GtkShell::window_minimize(PageCall& call) {
  if (GtkWin* win = page_window(call)) {
    // The page gets its ok even when the request is ignored, so a fixed window is not an error to
    // it.
    if (win->settings.minimizable) gtk_window_iconify(window_of(win));
    ok(call);
  }
}

void GtkShell::window_toggle_maximize(PageCall& call) {
  if (GtkWin* win = page_window(call)) {
    GtkWindow* window = window_of(win);
    if (!win->settings.maximizable) {
      ok(call);
      return;
    }
    // The window manager carries the change out, so window_is_maximized may still report the old
    // state right after this.
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    ok(call);
  }
}

void GtkShell::window_is_maximized(PageCall& call) {
  if (GtkWin* win = page_window(call)) call.reply->json(gtk_window_is_maximized(window_of(win)) ? "true" : "false");
}

void GtkShell::window_set_title(PageCall& call) {
  if (GtkWin* win = page_window(call)) {
    gtk_window_set_title(window_of(win), text_of(call.args, "title").c_str());
    ok(call);
  }
}

void GtkShell::window_start_dragging(PageCall& call) {
  if (GtkWin* win = page_window(call)) start_move_from_last_press(win), ok(call);
}

void GtkShell::set_zoom(PageCall& call) {
  // "factor" comes first, then "value", and with neither the zoom goes back to 1.0. Both limits,
  // 0.25 and 5, are themselves allowed.
  double zoom = number_of(call.args, "factor").value_or(number_of(call.args, "value").value_or(1.0));
  if (zoom < 0.25 || zoom > 5) return call.reply->error(text_json("invalid zoom level"));
  // The zoom applies to every open window, not just the one that asked, so the caller's label is
  // not looked up.
  for (auto& [l, w] : windows_) webkit_web_view_set_zoom_level(w->view, zoom);
  ok(call);
}

void GtkShell::clipboard_write_text(PageCall& call) {
  auto text = text_of(call.args, "text");
  // The length is in bytes, not characters: "é" counts as 2. A missing text still replaces the
  // clipboard's contents, with an empty string.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
  ok(call);
}

void GtkShell::clipboard_read_text(PageCall& call) {
  // GTK delivers the text through a callback, so the reply waits on the heap until then. A
  // clipboard without text answers null, which the page can tell from an empty string.
  auto* state = new std::unique_ptr<Reply>(std::move(call.reply));
  gtk_clipboard_request_text(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<std::unique_ptr<Reply>> r(static_cast<std::unique_ptr<Reply>*>(data));
        (*r)->json(text != nullptr ? text_json(text) : std::string("null"));
      },
      state);
}

void GtkShell::open_url(PageCall& call) {
  auto url = text_of(call.args, "url");
  GError* error = nullptr;
  // The check comes before the launch, so a refused address is not handed to the desktop's default
  // application.
  if (!is_openable_url(url)) {
    call.reply->error(text_json("Not allowed to open url " + url));
  } else if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    call.reply->error(text_json(error != nullptr ? error->message : "cannot open url"));
    if (error) g_error_free(error);
  } else {
    ok(call);
  }
}

void GtkShell::reveal_item_in_dir(PageCall& call) {
  auto path = std::filesystem::path(text_of(call.args, "path"));
  // Opens the folder that holds the item, without selecting the item: "/tmp/a/b.csv" opens /tmp/a.
  // A path with a slash at its end, such as "/tmp/a/", opens that folder itself.
  GFile* dir = g_file_new_for_path(path.parent_path().c_str());
  char* uri = g_file_get_uri(dir);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) ok(call);
  else call.reply->error(text_json(error != nullptr ? error->message : "cannot reveal item"));
  if (error) g_error_free(error);
  g_free(uri);
  g_object_unref(dir);
}

// Uses find and not page_window: when the page's window is gone the dialog opens without a parent
// instead of failing.
void GtkShell::dialog_open(PageCall& call) { show_file_dialog(window_of(find(call.label)), FileDialog::Open, call); }
void GtkShell::dialog_save(PageCall& call) { show_file_dialog(window_of(find(call.label)), FileDialog::Save, call); }

void GtkShell::dialog_message(PageCall& call) {
  show_message_dialog(window_of(find(call.label)), MessageDialog::Message, call);
}
void GtkShell::dialog_confirm(PageCall& call) {
  show_message_dialog(window_of(find(call.label)), MessageDialog::Confirm, call);
}

void GtkShell::menu_popup(PageCall& call) {
  GtkWin* win = find(call.label);
  auto* state = new MenuState{std::move(call.reply)};
  GtkWidget* menu = gtk_menu_new();
  // This reference keeps the menu alive until it is finished with. Each way out marks the menu as
  // closing and drops the reference once: the idle callback, the early return for an unrealized
  // view, and the popup that never mapped.
  g_object_ref_sink(menu);
  // The state lives as long as the menu: a menu that goes without a
  // choice still answers.
  g_object_set_data_full(G_OBJECT(menu), "velmorine-menu", state,
                         [](gpointer p) { delete static_cast<MenuState*>(p); });
  build_menu(menu, array_of(call.args, "items"), state);
  // "deactivate" comes before "activate" of the chosen item; answer once
  // the menu's events are through.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     // The mark makes the first "deactivate" the only one that queues the
                     // callback; a second callback would drop the reference twice.
                     if (g_object_get_data(G_OBJECT(m), "velmorine-closing") != nullptr) return;
                     g_object_set_data(G_OBJECT(m), "velmorine-closing", m);
                     g_idle_add(+[](gpointer w) -> gboolean {
                       auto* s = static_cast<MenuState*>(g_object_get_data(G_OBJECT(w), "velmorine-menu"));
                       // Answers while the menu still exists. When the last reference goes, the
                       // state's destructor finds the reply used and does nothing.
                       if (s != nullptr) s->answer();
                       gtk_widget_destroy(GTK_WIDGET(w));
                       g_object_unref(w);
                       return G_SOURCE_REMOVE;
                     }, m);
                   }),
                   nullptr);
  // For a menu this shows the items but not the menu itself, which is why the mapped check after
  // the popup tells whether it really opened.
  gtk_widget_show_all(menu);
  if (win == nullptr || !gtk_widget_get_realized(GTK_WIDGET(win->view))) {
    // Marked before it is destroyed, so that a "deactivate" during the destruction does not queue
    // the idle callback for a menu that is already being released.
    g_object_set_data(G_OBJECT(menu), "velmorine-closing", menu);
    gtk_widget_destroy(menu);
    g_object_unref(menu);  // answers null
    return;
  }
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(win->view), nullptr);
  // The page says where its pointer went down (CSS pixels; the view
  // draws them zoomed); without that, the pointer's last place.
  if (auto x = number_of(call.args, "x"), y = number_of(call.args, "y"); x && y) {
    // At zoom 1.5 a press at CSS (100, 40) becomes (150, 60) in the view. It is stored in the
    // window before menu_trigger runs, so the trigger event and the rectangle name the same spot.
    const double zoom = webkit_web_view_get_zoom_level(win->view);
    win->pointer_x = *x * zoom;
    win->pointer_y = *y * zoom;
    win->pointer_known = true;
  }
  GdkEvent* trigger = menu_trigger(win);
  GdkRectangle at{static_cast<int>(win->pointer_x), static_cast<int>(win->pointer_y), 1, 1};
  // With no pointer position known yet, the menu opens halfway across and a third of the way down:
  // at (600, 300) in a view of 1200 by 900.
  if (!win->pointer_known) {
    at.x = gtk_widget_get_allocated_width(GTK_WIDGET(win->view)) / 2;
    at.y = gtk_widget_get_allocated_height(GTK_WIDGET(win->view)) / 3;
  }
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(GTK_WIDGET(win->view)), &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // A popup that could not take the pointer and keyboard never shows and
  // never deactivates: it answers null now.
  if (!gtk_widget_get_mapped(menu) && g_object_get_data(G_OBJECT(menu), "velmorine-closing") == nullptr) {
    g_object_set_data(G_OBJECT(menu), "velmorine-closing", menu);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
}

void GtkShell::restart(PageCall& call) {
  ok(call);
  // The restart is requested before the quit is posted, so the request already stands when the
  // shell goes down.
  page_operations().request_restart();
  post([this] { quit(0); });
}

void GtkShell::exit(PageCall& call) {
  ok(call);
  // An exit status is a small number; anything else leaves as 0.
  const double asked = number_of(call.args, "code").value_or(0);
  // The range is tested before the conversion, so a huge number never reaches the cast. 3.7 leaves
  // as 3; -1 and 300 leave as 0.
  int code = asked >= 0 && asked <= 255 ? static_cast<int>(asked) : 0;
  post([this, code] { quit(code); });
}

// Runs a piece of script in a window's page and hands its result to done as JSON text. Failures
// come through the same callback, starting with "error: ", which no JSON text can start with. The
// shell must be a GtkShell, as the cast does not check it.
void call_page_function(Shell& shell, const std::string& label, const std::string& body,
                        std::function<void(std::string)> done) {
  auto& gtk = static_cast<GtkShell&>(shell);
  gtk.on_main([&gtk, label, body, done = std::move(done)]() mutable {
    GtkWin* win = gtk.find(label);
    if (win == nullptr) {
      done("error: window not found");
      return;
    }
    // The script finishes after this function returns, so done moves to the heap; the completion
    // callback owns it and frees it on both of its paths.
    auto* cb = new std::function<void(std::string)>(std::move(done));
    // The body is the inside of an async function, so it may use await and must return its result:
    // "return 1 + 1;" gives 2, and a returned string arrives with its JSON quotes.
    std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
    webkit_web_view_call_async_javascript_function(
        win->view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(std::string)>> f(static_cast<std::function<void(std::string)>*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value == nullptr) {
            (*f)(std::string("error: ") + (error != nullptr ? error->message : "unknown"));
            if (error) g_error_free(error);
            return;
          }
          char* text = jsc_value_to_string(value);
          (*f)(text != nullptr ? text : "null");
          g_free(text);
          g_object_unref(value);
        },
        cb);
  });
}

// Saves a picture of the whole screen, not of one window, by reading the root window on the main
// thread. False covers a missing root window, a failed read and a failed write alike.
bool save_screenshot(Shell& shell, const std::string& png_path) {
  return static_cast<GtkShell&>(shell).on_main([png_path] {
    GdkWindow* root = gdk_get_default_root_window();
    if (root == nullptr) return false;
    int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
    if (pixbuf == nullptr) return false;
    bool saved = gdk_pixbuf_save(pixbuf, png_path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
  });
}

}  // namespace velmorine::platform_gtk
