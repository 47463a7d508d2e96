// A Windows program that runs the Win32 backend with the product's tray and shortcut handlers and
// is driven by lines on standard input; what the services do comes back as lines on standard
// output. Options: --tray (build the tray icon), --hotkey (register Ctrl+Shift+T), --window (a
// visible main window; without it main is created hidden), --single-instance.
//
// Commands: write <text> | read | copy | paste | type <text> | restore-paste <hwnd> |
//           wait-keys (until the shortcut's keys are up) | modifiers (whether Control or Shift is down) |
//           main-visible | hand-off <installer file> (the update's installer hand-off) | quit
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "app/setup_app.hpp"
#include "pipeline/paste_back.hpp"
#include "pipeline/simulated_keys.hpp"
#include "platform/keyboard.hpp"
#include "platform/shell.hpp"
#include "platform/tray.hpp"
#include "platform/win32/backend.hpp"
#include "platform/win32/installer_handoff.hpp"
#include "state/capture_shortcut.hpp"

namespace {

using namespace wendra;
using namespace wendra::platform;

// Flushes after every line, so a process reading this output gets each line as soon as it is
// printed rather than when the buffer fills; several threads call it (the input reader, posted
// tasks, the handlers).
void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Only an exact match of a whole argument counts, in any position after the program name;
// "--tray=1" would not match.
bool has_option(int argc, char** argv, const std::string& option) {
  for (int index = 1; index < argc; ++index) {
    if (argv[index] == option) return true;
  }
  return false;
}

const char* button_name(MouseButton button) {
  switch (button) {
    case MouseButton::left: return "left";
    case MouseButton::right: return "right";
    case MouseButton::middle: return "middle";
  }
  // Reached only for a value outside the three named buttons.
  return "?";
}

// UTF-8 text -> code points (the probe's commands are valid UTF-8).
std::u32string code_points(const std::string& text) {
  std::u32string out;
  for (std::size_t at = 0; at < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, otherwise four; continuation bytes are not checked.
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps the lead byte's payload bits: for "é" (C3 A9) the length is 2, the mask 0xFF >> 3 =
    // 0x1F gives 0x03, then (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
    char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
    // A sequence cut off by the end of the text keeps only the bits read so far; the outer loop
    // then ends because at passes the size.
    for (int next = 1; next < length && at + next < text.size(); ++next)
      value = (value << 6) | (text[at + next] & 0x3F);
    out.push_back(value);
    at += length;
  }
  return out;
}

void run_command(const AppHandle& app, const std::string& line) {
  // The text after the command word; "write " with nothing after it gives an empty string, since
  // the line is not longer than the skip.
  auto argument = [&](std::size_t skip) { return line.size() > skip ? line.substr(skip) : std::string(); };
  // rfind at position 0 is a starts-with test.
  if (line.rfind("write ", 0) == 0) {
    say(app.backend->write_clipboard_text(argument(6)) ? "written" : "write failed");
  } else if (line == "read") {
    auto text = app.backend->read_clipboard_text();
    say(text ? "clipboard " + *text : "clipboard none");
  } else if (line == "copy") {
    simulate_copy(app);
    say("sent");
  } else if (line == "paste") {
    simulate_paste(app);
    say("sent");
  } else if (line.rfind("type ", 0) == 0) {
    auto simulator = create_keyboard_simulator(app.backend);
    // say returns void, so its call can be returned from this void function.
    if (!simulator) return say("no simulator");
    // Each code point is clicked as a character key and the results are ignored; the simulator is
    // released once, after the last one.
    for (char32_t character : code_points(argument(5))) {
      (void)send_key(simulator.value(), Key{KeyName::character, character}, KeyDirection::click);
    }
    release_keyboard_simulator(simulator.value());
    say("sent");
  } else if (line.rfind("restore-paste ", 0) == 0) {
    // The window is given as a decimal integer and cast to a WindowHandle.
    restore_and_paste(app, static_cast<WindowHandle>(std::stoll(argument(14))));
    say("sent");
  } else if (line == "wait-keys") {
    app.backend->wait_for_shortcut_release();
    say("keys up");
  } else if (line == "modifiers") {
    // The high bit of GetAsyncKeyState is set while the key is down at the moment of the call.
    bool down = (GetAsyncKeyState(VK_CONTROL) & 0x8000) || (GetAsyncKeyState(VK_SHIFT) & 0x8000);
    say(down ? "modifiers down" : "modifiers up");
  } else if (line == "main-visible") {
    // The cast holds because main made the backend with make_win32_backend.
    auto backend = std::static_pointer_cast<win32::Win32Backend>(app.backend);
    // The check runs as a task on the backend's loop, so its line can come after the lines of
    // commands read later.
    backend->post([backend] {
      HWND main = reinterpret_cast<HWND>(backend->window_handle("main"));
      say(main && IsWindowVisible(main) ? "main visible" : "main hidden");
    });
  } else if (line.rfind("hand-off ", 0) == 0) {
    // A missing file reads as an empty installer, which is still handed off.
    std::ifstream file(argument(9), std::ios::binary);
    std::string installer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto handed = win32::hand_off_to_installer(installer, win32::update_installer_arguments());
    say("hand-off returned: " + (handed ? std::string("success") : handed.error()));
  } else if (line == "quit") {
    // Ends the app's loop; build_and_run then returns and main prints "exit" with the code.
    exit_app(app, 0);
  } else {
    say("unknown " + line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool tray = has_option(argc, argv, "--tray");
  bool hotkey = has_option(argc, argv, "--hotkey");
  bool window = has_option(argc, argv, "--window");

  win32::ShellOptions options;
  options.single_instance = has_option(argc, argv, "--single-instance");
  options.web_views = false;  // the desktop services only
  // Prints "handed show" when a link is absent.
  options.on_handed_link = [](const std::optional<std::string>& link) {
    say(link ? "handed " + *link : "handed show");
  };
  auto backend = win32::make_win32_backend(options);

  auto context = std::make_shared<AppContext>();
  context->identity = Identity{"Wendra probe", "0.1.0", "com.wendra.probe"};
  WindowConfig main;
  main.label = "main";
  main.title = "Wendra probe";
  main.width = 320;
  main.height = 200;
  // Without --window the main window is created hidden.
  main.visible = window;
  context->windows.push_back(main);
  context->plugin_config["deep-link"] = Json::parse(R"({"desktop":{"schemes":["wendra"]}})");

  Builder builder = make_builder();
  add_plugin(builder, Plugin{.name = "global-shortcut",
                             .shortcut_handler = [](const AppHandle&, const Shortcut&, ShortcutState state) {
                               say(state == ShortcutState::pressed ? "shortcut pressed" : "shortcut released");
                             }});
  // The flags are captured by value; a tray that cannot be built returns its error from the setup
  // hook, while a failed hotkey is only reported.
  set_setup_hook(builder, [=](const AppHandle& app) -> Result<Unit> {
    if (tray) {
      TrayIconSettings settings;
      settings.menu.items = {MenuItem{"settings", "Settings"}, MenuItem{"quit", "Quit Wendra"}};
      settings.tooltip = "Wendra";
      // A left click then comes only as a tray event.
      settings.show_menu_on_left_click = false;
      settings.on_menu_event = [](const AppHandle& app, const MenuEvent& event) {
        say("menu " + event.id);
        handle_menu_event(app, event);
      };
      settings.on_tray_event = [](const AppHandle& app, const TrayEvent& event) {
        // Only clicks print a line; every tray event is still handed on.
        if (event.kind == TrayEvent::Kind::click) {
          say(std::string("tray ") + button_name(event.button) +
              (event.state == MouseButtonState::up ? " up" : " down"));
        }
        handle_tray_event(app, event);
      };
      auto built = app.backend->build_tray_icon(std::move(settings));
      if (!built) return built;
    }
    if (hotkey) {
      auto registered = app.backend->register_shortcut(capture_shortcut);
      say(registered ? "hotkey registered" : "hotkey failed: " + registered.error());
    }
    // Commands are read only once setup has the app handle; the reader is detached and never
    // joined.
    std::thread([app] {
      std::string line;
      while (std::getline(std::cin, line)) {
        // Drops the carriage return of CRLF input so commands compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        run_command(app, line);
      }
    }).detach();
    // "ready" carries the process id, for whoever drives the probe.
    say("ready " + std::to_string(static_cast<long long>(GetCurrentProcessId())));
    return Unit{};
  });

  auto outcome = build_and_run(*backend, std::move(builder), context);
  if (!outcome) {
    say("failed: " + outcome.error());
    // Ends at once, without destructors or exit handlers, while the detached reader may still be
    // blocked on input; say has already flushed.
    std::_Exit(2);
  }
  // The value is the code passed to exit_app, which becomes the process's exit code.
  say("exit " + std::to_string(outcome.value()));
  std::_Exit(outcome.value());
}
