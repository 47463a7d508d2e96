// The CLIPBOARD selection as UTF-8 text. GTK's clipboard lives on the main thread; calls from
// other threads are handed to it and waited for. What we write stays served by our main loop
// until another program takes the selection. Changes of the selection's owner are counted on an
// X connection of our own (XFixes), so they are seen while the main loop is held.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <mutex>

#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/main_thread_call.hpp"

namespace wendra::platform::gtk {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The owner notifications of CLIPBOARD queue up on this connection until they are counted, so a
// change is never missed, whoever holds which loop.
struct OwnerWatch {
  std::mutex mutex;
  bool tried = false;
  Display* display = nullptr;
  int event_base = 0;
  std::uint64_t changes = 0;
};

OwnerWatch& owner_watch() {
  static OwnerWatch watch;
  return watch;
}

// Opens the watch on first use; false without a display or without XFixes. Lock held.
bool watching(OwnerWatch& watch) {
  if (watch.tried) return watch.display != nullptr;
  watch.tried = true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int event_base = 0, error_base = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) {
    XCloseDisplay(display);
    return false;
  }
  XFixesSelectSelectionInput(display, DefaultRootWindow(display), XInternAtom(display, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  // Selected before anyone is asked to copy.
  XSync(display, False);
  watch.display = display;
  watch.event_base = event_base;
  return true;
}

// Counts the notifications that have arrived. Lock held.
void count_arrived(OwnerWatch& watch) {
  while (XPending(watch.display) > 0) {
    XEvent event;
    XNextEvent(watch.display, &event);
    if (event.type == watch.event_base + XFixesSelectionNotify) ++watch.changes;
  }
}

}  // namespace

std::optional<std::string> read_clipboard_text() {
  return call_on_main_thread<std::optional<std::string>>(
      []() -> std::optional<std::string> {
        gchar* text = gtk_clipboard_wait_for_text(clipboard());
        if (!text) return std::nullopt;
        std::string value(text);
        g_free(text);
        return value;
      },
      std::nullopt, clipboard_main_thread_wait);
}

bool write_clipboard_text(const std::string& text, std::chrono::milliseconds main_thread_wait) {
  return call_on_main_thread<bool>(
      [text] {
        gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
        return true;
      },
      false, main_thread_wait);
}

std::uint64_t clipboard_change_count() {
  OwnerWatch& watch = owner_watch();
  std::lock_guard guard(watch.mutex);
  if (!watching(watch)) return 0;
  count_arrived(watch);
  return watch.changes;
}

bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  OwnerWatch& watch = owner_watch();
  std::lock_guard guard(watch.mutex);
  if (!watching(watch)) return false;
  for (;;) {
    count_arrived(watch);
    if (watch.changes != since) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{ConnectionNumber(watch.display), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left.count()) + 1);
  }
}

}  // namespace wendra::platform::gtk
