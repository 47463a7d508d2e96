// Other programs' windows: which top-level is in front, and bringing one back to the front.
// With a window manager the requests go through EWMH; without one, straight to the server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

#include "platform/gtk/desktop_services.hpp"
#include "platform/gtk/x11_connection.hpp"

namespace wendra::platform::gtk {

namespace {

constexpr long source_pager = 2;  // EWMH source indication: a pager or similar, not focus stealing
constexpr long net_wm_state_remove = 0;

std::vector<unsigned long> read_property(Display* display, ::Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom property = XInternAtom(display, name, False);
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &actual_format, &count,
                         &remaining, &data) == Success &&
      data) {
    if (actual_format == 32) {
      auto* items = reinterpret_cast<unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

bool has_property(Display* display, ::Window window, const char* name) {
  Atom property = XInternAtom(display, name, False);
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &actual_type, &actual_format,
                                  &count, &remaining, &data) == Success &&
               actual_type != None;
  if (data) XFree(data);
  return found;
}

// An EWMH window manager names its check window on the root and on that window itself.
bool window_manager_running(Display* display) {
  ::Window root = DefaultRootWindow(display);
  auto check = read_property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.empty() || check[0] == 0) return false;
  auto echoed = read_property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  XSync(display, False);
  return !take_x_error() && !echoed.empty() && echoed[0] == check[0];
}

// From the focused window up to the client window (the one with WM_STATE), or without a
// window manager the child of the root it belongs to.
::Window top_level_of(Display* display, ::Window window) {
  ::Window root = DefaultRootWindow(display);
  ::Window below_root = 0;
  while (window != 0 && window != root) {
    if (has_property(display, window, "WM_STATE")) return window;
    ::Window parent_root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &parent_root, &parent, &children, &count)) return below_root;
    if (children) XFree(children);
    if (parent == root) below_root = window;
    window = parent;
  }
  return below_root;
}

bool window_exists(Display* display, ::Window window) {
  XWindowAttributes attributes;
  return window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 && !take_x_error();
}

void send_to_root(Display* display, ::Window window, const char* message, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void activate_on(Display* display, ::Window window) {
  if (window_manager_running(display)) {
    send_to_root(display, window, "_NET_ACTIVE_WINDOW", {source_pager, CurrentTime, 0, 0, 0});
  } else {
    XMapRaised(display, window);
    XSync(display, False);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  }
  XSync(display, False);
}

}  // namespace

WindowHandle foreground_window() {
  WindowHandle found = 0;
  with_own_display([&](Display* display) {
    ::Window root = DefaultRootWindow(display);
    if (window_manager_running(display)) {
      auto active = read_property(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
      if (!active.empty() && active[0] != 0) {
        found = static_cast<WindowHandle>(active[0]);
        return;
      }
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot) return;
    ::Window top = top_level_of(display, focus);
    XSync(display, False);
    if (!take_x_error()) found = static_cast<WindowHandle>(top);
  });
  return found;
}

bool restore_window(WindowHandle handle) {
  bool done = false;
  with_own_display([&](Display* display) {
    auto window = static_cast<::Window>(handle);
    if (!window_exists(display, window)) return;
    if (window_manager_running(display)) {
      Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
      Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
      bool maximised = false;
      for (unsigned long atom : read_property(display, window, "_NET_WM_STATE", XA_ATOM)) {
        if (atom == vertical || atom == horizontal) maximised = true;
      }
      if (maximised) {
        send_to_root(
            display, window, "_NET_WM_STATE",
            {net_wm_state_remove, static_cast<long>(vertical), static_cast<long>(horizontal), source_pager, 0});
      }
    }
    // Activation also un-minimises, under a window manager and without one.
    activate_on(display, window);
    done = !take_x_error();
  });
  return done;
}

bool activate_window(WindowHandle handle) {
  bool done = false;
  with_own_display([&](Display* display) {
    auto window = static_cast<::Window>(handle);
    if (!window_exists(display, window)) return;
    activate_on(display, window);
    done = !take_x_error();
  });
  return done;
}

}  // namespace wendra::platform::gtk
