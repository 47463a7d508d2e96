// Whole-program timings of the capture road, as medians over repeated runs (reported, never
// asserted). Runs on its own Xvfb with openbox and the program under WebKitWebDriver:
//   1. key press to `preview` mapped and key release to `preview` mapped: from the XTest press (and
//      from the release) of Control+Shift+T to the MapNotify of the preview window, minus the
//      capture's fixed 300 ms pause; once with the keys released at once, once held as a person
//      holds them (85 ms). The copy waits for the release, so with a held key the release is the
//      start that counts; and, in the X server's own time, from the release to the first key of
//      the program's simulated copy (how long the copy waited for the keys to be up);
//   2. service line to page event: from the moment a stand-in rewrite service of this bench
//      writes a `data:` line to the moment the preview page's listener sees its chunk event.
// Usage: desktop_road_bench [runs]   (default 15)
#include <httplib.h>  // before Xlib, whose macros clash with its names

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "tests/desktop/road_harness.hpp"

using namespace wendra::desktop_test;

namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A rewrite service that streams a few lines, noting when each was written.
struct StreamingService {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<double> written;  // wall-clock ms of each data line with a chunk
};

void start_streaming_service(StreamingService& service) {
  service.server.Post("/api/refactor", [&service](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "text/event-stream; charset=utf-8", [&service](std::size_t, httplib::DataSink& sink) {
          for (int i = 0; i < 5; ++i) {
            std::string line = "data: {\"chunk\":\"part" + std::to_string(i) + " \"}\n\n";
            {
              std::lock_guard guard(service.mutex);
              service.written.push_back(now_ms());
            }
            sink.write(line.data(), line.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
          }
          std::string done = "data: {\"done\":true}\n\n";
          sink.write(done.data(), done.size());
          sink.done();
          return true;
        });
  });
  service.server.Post("/api/history", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  service.port = service.server.bind_to_any_port("127.0.0.1");
  service.thread = std::thread([&service] { service.server.listen_after_bind(); });
}

void press_capture(Display* display) {
  KeyCode control = XKeysymToKeycode(display, XK_Control_L), shift = XKeysymToKeycode(display, XK_Shift_L),
          t = XKeysymToKeycode(display, XK_t);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, t, True, CurrentTime);
  XSync(display, False);
}

void release_capture(Display* display) {
  for (KeySym key : {XK_t, XK_Shift_L, XK_Control_L})
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
  XSync(display, False);
}

// Raw key events of every keyboard, in the server's time, seen whoever holds the keyboard.
struct KeyWatch {
  Display* display = nullptr;
  int opcode = 0;
};

KeyWatch watch_keys() {
  KeyWatch watch;
  watch.display = XOpenDisplay(nullptr);
  int event = 0, error = 0;
  if (!watch.display || !XQueryExtension(watch.display, "XInputExtension", &watch.opcode, &event, &error)) return watch;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(watch.display, DefaultRootWindow(watch.display), &mask, 1);
  XSync(watch.display, False);
  return watch;
}

struct RawKey {
  bool press;
  int keycode;
  Time time;
};

std::vector<RawKey> take_raw_keys(const KeyWatch& watch) {
  std::vector<RawKey> keys;
  XSync(watch.display, False);
  while (XPending(watch.display)) {
    XEvent event;
    XNextEvent(watch.display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != watch.opcode || !XGetEventData(watch.display, cookie))
      continue;
    auto* raw = static_cast<XIRawEvent*>(cookie->data);
    if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease)
      keys.push_back({cookie->evtype == XI_RawKeyPress, raw->detail, raw->time});
    XFreeEventData(watch.display, cookie);
  }
  return keys;
}

// From the last release of the capture's keys to the program's Control press that follows it.
double release_to_copy_ms(const std::vector<RawKey>& keys, Display* display) {
  int control = XKeysymToKeycode(display, XK_Control_L);
  std::size_t last_release = keys.size();
  for (std::size_t at = 0; at < keys.size(); ++at) {
    if (keys[at].press && keys[at].keycode == control && last_release < keys.size())
      return double(keys[at].time - keys[last_release].time);
    if (!keys[at].press) last_release = at;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  XServer x = start_xvfb();
  Child wm = start_openbox();
  Child target = spawn({TARGET_APP, "text to capture"}, no_bus_environment(), true);
  wait_for_line(target, "ready", 10s);
  std::string target_window;
  eventually([&] { return !(target_window = window_titled("Wendra test target")).empty(); }, 10s);

  StreamingService service;
  start_streaming_service(service);
  auto environment = no_bus_environment();
  std::string home = "/tmp/wendra-road-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(home);
  std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  environment["XDG_RUNTIME_DIR"] = home;
  environment["XDG_DATA_HOME"] = home + "/data";
  environment["XDG_CACHE_HOME"] = home + "/cache";
  DrivenProgram program = start_driven_program(WENDRA_PROGRAM, environment);
  run_async_script(program, "main",
                   "window.__WENDRA__.invoke('set_api_url', { url: arguments[0] }).then(() => done(true));",
                   Json::array({"http://127.0.0.1:" + std::to_string(service.port)}));
  run_async_script(program, "preview",
                   "window.__arrivals = [];\n"
                   "window.__WENDRA__.listen('refactor-chunk', () =>\n"
                   "  window.__arrivals.push(performance.timeOrigin + performance.now())).then(() => done(true));");
  eventually([] { return is_viewable(window_titled("Wendra")); }, 20s);
  std::this_thread::sleep_for(1s);

  Display* display = XOpenDisplay(nullptr);
  KeyWatch key_watch = watch_keys();
  constexpr double hold_ms = 85;
  std::vector<double> line_to_event;
  struct Timings {
    std::vector<double> from_press, from_release, release_to_copy;
  } at_once, held;
  for (int i = 0; i < 2 * runs; ++i) {
    Timings& timings = i % 2 == 0 ? at_once : held;
    // Start from a hidden preview and the target in front with its text selected.
    run_async_script(program, "preview",
                     "window.__WENDRA__.invoke('discard_refactor', {}).then(() => done(true), () => done(false));");
    std::string preview = window_titled("Wendra Preview");
    eventually([&] { return !is_viewable(preview); }, 5s);
    xdotool({"windowactivate", "--sync", target_window});
    xdotool({"key", "ctrl+a"});
    run_script(program, "preview", "window.__arrivals.length = 0;");
    {
      std::lock_guard guard(service.mutex);
      service.written.clear();
    }
    XSelectInput(display, std::stoul(preview), StructureNotifyMask);
    XSync(display, False);
    while (XPending(display)) {
      XEvent stale;
      XNextEvent(display, &stale);
    }
    (void)take_raw_keys(key_watch);
    double pressed = now_ms();
    press_capture(display);
    if (&timings == &held) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(hold_ms));
    double released = now_ms();
    release_capture(display);
    double mapped = -1;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (mapped < 0 && std::chrono::steady_clock::now() < deadline) {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) mapped = now_ms();
      }
      if (mapped < 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (mapped > 0) {
      timings.from_press.push_back(mapped - pressed - 300.0);
      timings.from_release.push_back(mapped - released - 300.0);
    }
    if (double waited = release_to_copy_ms(take_raw_keys(key_watch), display); waited >= 0)
      timings.release_to_copy.push_back(waited);

    Json arrivals;
    eventually([&] { return (arrivals = run_script(program, "preview", "return window.__arrivals;")).size() >= 5; },
               10s);
    std::vector<double> written;
    {
      std::lock_guard guard(service.mutex);
      written = service.written;
    }
    for (std::size_t k = 0; k < std::min(arrivals.size(), written.size()); ++k) {
      line_to_event.push_back(arrivals[k].get<double>() - written[k]);
    }
  }
  XCloseDisplay(display);
  if (key_watch.display) XCloseDisplay(key_watch.display);
  std::printf("runs: %d of each\n", runs);
  std::printf("median ms (preview: minus the 300 ms pause) %14s %16s %14s %8s\n", "press->preview", "release->preview",
              "release->copy", "samples");
  std::printf("keys released at once                      %14.1f %16.1f %14.1f %8zu\n", median(at_once.from_press),
              median(at_once.from_release), median(at_once.release_to_copy), at_once.from_press.size());
  std::printf("keys held %2.0f ms                           %14.1f %16.1f %14.1f %8zu\n", hold_ms,
              median(held.from_press), median(held.from_release), median(held.release_to_copy), held.from_press.size());
  // The page's clock (performance.timeOrigin + now) has a resolution of about 1 ms, so values
  // below that read as "under 1 ms".
  std::printf("service line to page event: median %.2f ms (%zu samples; page clock resolution about 1 ms)\n",
              median(line_to_event), line_to_event.size());

  end_driven_program(program);
  service.server.stop();
  service.thread.join();
  stop(target);
  stop(wm);
  stop(x.server);
  std::filesystem::remove_all(home);
  return 0;
}
