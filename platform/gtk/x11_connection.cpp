#include "platform/gtk/x11_connection.hpp"

#include <mutex>

namespace wendra::platform::gtk {

namespace {
std::mutex connection_mutex;
Display* connection = nullptr;
bool connection_tried = false;
bool error_seen = false;
XErrorHandler previous_handler = nullptr;

// Errors on our connection are expected (a window that went away, a focus request refused);
// they are noted, never printed. Errors of other connections (GDK's) go on to their handler.
int note_error(Display* display, XErrorEvent* event) {
  if (display == connection) {
    error_seen = true;
    return 0;
  }
  return previous_handler ? previous_handler(display, event) : 0;
}
}  // namespace

bool with_own_display(const std::function<void(Display*)>& work) {
  std::lock_guard guard(connection_mutex);
  if (!connection_tried) {
    connection_tried = true;
    connection = XOpenDisplay(nullptr);
    if (connection) previous_handler = XSetErrorHandler(note_error);
  }
  if (!connection) return false;
  error_seen = false;
  work(connection);
  return true;
}

bool take_x_error() {
  bool seen = error_seen;
  error_seen = false;
  return seen;
}

}  // namespace wendra::platform::gtk
