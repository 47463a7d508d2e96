// The whole road under Xvfb, driven by xdotool as a user would: openbox, the stand-in service,
// the test target, and the program run by WebKitWebDriver so that its pages can be looked into.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/desktop/road_harness.hpp"

namespace wendra::desktop_test {
namespace {

// The line the program's driver prints each time the capture shortcut fires; the tests wait for
// it, or count it, to tell a press apart from the capture that follows.
const std::string triggered = "Shortcut Cmd/Ctrl + Shift + T Triggered!";

// Sets the layout list with setxkbmap, then locks the core keyboard to `group` (0 is the first
// layout in the list, 1 the second) over a short display connection of its own; XSync makes the
// lock reach the server before the connection closes, so keys sent right afterwards already see
// the new group.
void lock_layout(const std::string& layouts, int group) {
  run({"setxkbmap", "-layout", layouts});
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the display to lock the keyboard group");
  XkbLockGroup(display, XkbUseCoreKbd, group);
  XSync(display, False);
  XCloseDisplay(display);
}

// One suite-wide set of processes kept in static members and reused by every test, so each test
// clears the recorded events it checks and puts the layout and the service faults back as it found
// them.
class Road : public testing::Test {
 protected:
  // Made once for the suite, in the order each needs the one before; what went wrong when not.
  static inline std::string setup_problem;
  static inline std::unique_ptr<Child> wm;
  static inline std::unique_ptr<Service> service;
  static inline std::unique_ptr<Child> target;
  // The target's X window id as xdotool prints it, found by title and used for `windowactivate`.
  static inline std::string target_window;
  static inline std::unique_ptr<DrivenProgram> program;
  // Kept so that later starts of the program in the tests get the same environment, and with it
  // the same runtime directory.
  static inline std::map<std::string, std::string> program_env;

  // An exception thrown here is caught rather than ending the binary; its message is kept in
  // `setup_problem`, and each test's SetUp then fails with it.
  static void SetUpTestSuite() {
    try {
      set_up_suite();
    } catch (const std::exception& error) {
      setup_problem = error.what();
    }
  }

  static void set_up_suite() {
    require_own_x_server("cannot set the keyboard layout");
    // The Latin layout on group 0 comes first, so that the text xdotool types and the shortcut it
    // sends mean what the tests expect.
    lock_layout("us", 0);
    wm = std::make_unique<Child>(start_openbox());
    service = std::make_unique<Service>(start_service());
    require_own_x_server("cannot start the target");
    target = std::make_unique<Child>(spawn({TARGET_APP, ""}, no_bus_environment(), true));
    if (!wait_for_line(*target, "ready", 60s)) throw std::runtime_error("the target did not start");
    // The lambda assigns `target_window` as a side effect, so the id found on the successful poll
    // is the one kept.
    if (!eventually([] { return !(target_window = window_titled("Wendra test target")).empty(); }, 60s))
      throw std::runtime_error("the target's window did not appear");
    program_env = program_environment("driven");
    program = std::make_unique<DrivenProgram>(start_driven_program(WENDRA_PROGRAM, program_env));
    // Listeners go on both pages before any capture, so the first test's events are not missed.
    record_events(*program, "preview", {"refactor-reset", "refactor-chunk", "refactor-done", "refactor-error"});
    record_events(*program, "main", {"fill-variables", "deep-link://new-url"});
    push_session(*program, *service);
    // The shortcut is grabbed once the program's setup has run, right after the main window appears.
    if (!eventually([] { return is_viewable(window_titled("Wendra")); }, 60s))
      throw std::runtime_error("the program's main window did not appear");
  }

  // Tears down in reverse order of set-up, ending the driven program first.
  static void TearDownTestSuite() {
    if (program) end_driven_program(*program);
    program.reset();
    target.reset();
    service.reset();
    wm.reset();
  }

  void SetUp() override {
    // Fails every test at once on a broken suite set-up or on an X server that is no longer this
    // binary's own.
    ASSERT_EQ(setup_problem, "") << "the suite's set-up failed";
    ASSERT_EQ(x_server_problem(), "");
    // Output left over from earlier tests is dropped, so `wait_for_line` matches only lines
    // written during this test.
    drain_lines(program->driver, 50ms);
    drain_lines(*target, 50ms);
  }

  // Types `text` into the target's field as its only content, leaving it selected or not.
  void put_into_target(const std::string& text, bool selected) {
    xdotool({"windowactivate", "--sync", target_window});
    // Select-all then BackSpace empties the field; with empty `text` the field is just left empty.
    xdotool({"key", "ctrl+a", "BackSpace"});
    if (!text.empty()) xdotool({"type", "--delay", "5", text});
    // The shortcut must not come before the field holds the text, however slow the target is.
    ASSERT_TRUE(wait_for_line(*target, "text: " + text, 60s)) << "the target never read: " << text;
    // `selected` leaves all the text selected; otherwise End puts the cursor after it with nothing
    // selected, which the clipboard fallback tests need.
    xdotool({"key", selected ? "ctrl+a" : "End"});
  }

  std::optional<std::string> program_says(const std::string& needle, std::chrono::milliseconds timeout = 60s) {
    // Returns the matching line itself, so a caller can compare the whole line rather than only
    // the prefix it waited for.
    return wait_for_line(program->driver, needle, timeout);
  }

  // The target's field once it reads `text`.
  bool target_reads(const std::string& text, std::chrono::milliseconds timeout = 60s) {
    return wait_for_line(*target, "text: " + text, timeout).has_value();
  }

  // Recorded events are [name, payload] pairs; this keeps the payloads of those named `name`, in
  // recording order, and gives an empty array when there are none.
  Json events_named(const std::string& label, const std::string& name) {
    Json found = Json::array();
    for (const auto& event : recorded_events(*program, label)) {
      if (event[0] == name) found.push_back(event[1]);
    }
    return found;
  }

  // Empties the page's `window.__recorded` array in place, so the listeners set up by
  // `record_events` keep writing to the same array.
  void clear_recorded(const std::string& label) { run_script(*program, label, "window.__recorded.length = 0;"); }

  // A capture that streams the demo rewrite, then the preview's accept button pastes it back.
  void capture_rewrite_and_accept() {
    const std::string original = "oi, o cliente tem um problema";
    const std::string rewritten = "Oi, o parceiro tem um desafio.\n\nCom carinho, Equipe Acme";
    clear_recorded("preview");
    put_into_target(original, true);
    // Ctrl+Shift+T is the capture shortcut throughout the suite.
    xdotool({"key", "ctrl+shift+t"});
    EXPECT_TRUE(program_says(triggered));
    EXPECT_TRUE(program_says("Captured text: '" + original + "'"));
    EXPECT_TRUE(eventually([] { return is_viewable(window_titled("Wendra Preview")); }));
    EXPECT_TRUE(eventually([] { return active_window_name() == "Wendra Preview"; }));

    // Chunks arrive as a stream, so they are read only once the done event has been recorded.
    ASSERT_TRUE(eventually([&] { return !events_named("preview", "refactor-done").empty(); }, 60s));
    // Each chunk event carries the text streamed so far.
    Json chunks = events_named("preview", "refactor-chunk");
    ASSERT_FALSE(chunks.empty());
    // More than one chunk shows that the text was streamed rather than sent whole.
    EXPECT_GT(chunks.size(), 1u);
    EXPECT_EQ(chunks.back(), rewritten);
    EXPECT_EQ(events_named("preview", "refactor-reset").size(), 1u);
    EXPECT_TRUE(events_named("preview", "refactor-error").empty());

    // Retried because the accept button may not be in the preview yet.
    ASSERT_TRUE(eventually([&] { return press_accept(); }, 60s));
    // The target writes its field on one output line, so the newlines show as the two characters
    // backslash and n.
    std::string escaped = "Oi, o parceiro tem um desafio.\\n\\nCom carinho, Equipe Acme";
    EXPECT_TRUE(target_reads(escaped, 60s));

    // Polls the service's history until an entry holds this original, this rewrite and the
    // refactor type; `reported` carries the outcome, and the last `history` goes into the failure
    // message.
    bool reported = false;
    Json history;
    eventually(
        [&] {
          history = service_get(*service, "/api/history?orgId=org_acme");
          for (const auto& entry : history["history"]) {
            if (entry["originalText"] == original && entry["refactoredText"] == rewritten &&
                entry["type"] == "refactor") {
              reported = true;
            }
          }
          return reported;
        },
        60s);
    EXPECT_TRUE(reported) << "the service has no history entry for the accepted rewrite: " << history.dump();
  }

  // The preview's "Aceitar e colar" button, pressed through its own click handler.
  bool press_accept() {
    // True only when the script returned true, meaning the button existed and was clicked; false
    // keeps `eventually` retrying.
    return run_script(*program, "preview",
                      "const button = document.querySelector('.preview-btn-accept');\n"
                      "if (!button) return false;\n"
                      "button.click();\n"
                      "return true;") == true;
  }

  // The template of the service's command with this trigger, or "" when there is none, which the
  // test asserts against.
  static std::string template_of(const std::string& trigger) {
    for (const auto& command : service->commands) {
      if (command["trigger"] == trigger) return command["template"];
    }
    return "";
  }
};

TEST_F(Road, CaptureRewriteAndAcceptPastesTheResult) { capture_rewrite_and_accept(); }

TEST_F(Road, SlashCommandWithoutPlaceholdersIsPastedExpanded) {
  // The expected paste comes from the service's own command list, so the test holds whatever that
  // template says.
  std::string expanded = template_of("obrigado");
  ASSERT_FALSE(expanded.empty());
  put_into_target("/obrigado", true);
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(program_says("Command match: /obrigado -> expanding via API"));
  EXPECT_TRUE(target_reads(expanded, 60s));
}

TEST_F(Road, SlashCommandWithPlaceholdersAsksTheMainView) {
  clear_recorded("main");
  std::string main_window = window_titled("Wendra");
  // The main window is minimized first, so seeing it viewable again shows that the placeholder
  // command brought it up.
  xdotool({"windowminimize", "--sync", main_window});
  ASSERT_TRUE(eventually([&] { return !is_viewable(main_window); }));
  put_into_target("/ola", true);
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(program_says("Command match: /ola -> expanding via API"));
  EXPECT_TRUE(eventually([&] { return is_viewable(main_window); }, 60s)) << "main was not mapped";
  EXPECT_TRUE(eventually([&] { return !events_named("main", "fill-variables").empty(); }, 60s));
}

TEST_F(Road, NothingSelectedCapturesThePreviousClipboardText) {
  std::string previous = testing::TempDir() + "previous-clipboard.txt";
  std::ofstream(previous) << "the previous clipboard text";
  // With -quiet, xclip stays in the foreground and owns the clipboard for as long as `owner`
  // lives; with nothing selected, the capture must fall back to this earlier text.
  Child owner = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", previous}, no_bus_environment());
  put_into_target("nothing of this is selected", false);
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(program_says(triggered));
  EXPECT_TRUE(program_says("Captured text: 'the previous clipboard text'"));
}

TEST_F(Road, AnImageOnTheClipboardEndsTheCaptureAfterTheFirstLine) {
  std::string image = testing::TempDir() + "clipboard.png";
  // The clipboard is offered only as image/png data, with no text form.
  std::ofstream(image, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "image bytes";
  Child owner =
      spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", image}, no_bus_environment());
  put_into_target("nothing selected here either", false);
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(program_says(triggered));
  auto after = drain_lines(program->driver, 2s);
  // Within 2 s after the trigger line, no line may report a captured text.
  for (const auto& line : after) EXPECT_EQ(line.find("Captured text"), std::string::npos) << line;
}

TEST_F(Road, AProgramSlowToCopyGivesItsSelectionNotThePreviousClipboard) {
  std::string previous = testing::TempDir() + "copied-before.txt";
  std::ofstream(previous) << "copied before: a password";
  Child owner = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", previous}, no_bus_environment());
  Child slow = spawn({TARGET_APP, "", "Wendra slow target", "500"}, no_bus_environment(), true);
  ASSERT_TRUE(wait_for_line(slow, "ready", 60s));
  std::string slow_window;
  ASSERT_TRUE(eventually([&] { return !(slow_window = window_titled("Wendra slow target")).empty(); }, 60s));
  // Confirms that the clipboard holds the earlier text before the test starts, so a capture of
  // that text can only mean it was taken instead of the selection.
  ASSERT_TRUE(eventually([] {
    return run({"xclip", "-o", "-selection", "clipboard"}).output == "copied before: a password\n";
  }));

  xdotool({"windowactivate", "--sync", slow_window});
  xdotool({"type", "--delay", "5", "the slow selection"});
  ASSERT_TRUE(wait_for_line(slow, "text: the slow selection", 60s));
  xdotool({"key", "ctrl+a"});
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(program_says(triggered));
  // Waits only for the prefix, then compares the whole line, so capturing the earlier clipboard
  // shows up as a mismatch rather than a timeout.
  auto captured = program_says("Captured text: '");
  ASSERT_TRUE(captured);
  EXPECT_EQ(*captured, "Captured text: 'the slow selection'");
  EXPECT_TRUE(wait_for_line(slow, "copied late", 60s));
}

TEST_F(Road, ACaptureWithThePreviewInFrontKeepsTheEarlierTarget) {
  const std::string original = "oi, o cliente tem um problema";
  put_into_target(original, true);
  clear_recorded("preview");
  xdotool({"key", "ctrl+shift+t"});
  ASSERT_TRUE(program_says("Captured text: '" + original + "'"));
  ASSERT_TRUE(eventually([&] { return !events_named("preview", "refactor-done").empty(); }, 60s));
  // The user goes to the main window, then back to the preview, and captures from there.
  std::string preview = window_titled("Wendra Preview");
  // Main is activated before the preview is brought back, so the preview is in front when the
  // second capture starts.
  xdotool({"windowactivate", "--sync", window_titled("Wendra")});
  xdotool({"windowactivate", "--sync", preview});
  ASSERT_TRUE(eventually([] { return active_window_name() == "Wendra Preview"; }));
  clear_recorded("preview");
  xdotool({"key", "ctrl+shift+t"});
  ASSERT_TRUE(program_says("Captured text: '"));
  ASSERT_TRUE(eventually([&] { return !events_named("preview", "refactor-done").empty(); }, 60s));
  ASSERT_TRUE(eventually([&] { return press_accept(); }, 60s));
  // The paste is read from the first target's output, so it must reach that window and not the
  // preview.
  EXPECT_TRUE(target_reads("Oi, o parceiro tem um desafio.\\n\\nCom carinho, Equipe Acme", 60s))
      << "the accepted text did not reach the window of the first capture";
}

TEST_F(Road, HoldingTheShortcutGivesOneCapture) {
  put_into_target("held once", true);
  // The keys stay down for 1.5 s before they are released; only one trigger line may come of the
  // whole hold.
  xdotool({"keydown", "ctrl+shift+t"});
  std::this_thread::sleep_for(1500ms);
  xdotool({"keyup", "t"});
  xdotool({"keyup", "ctrl+shift"});
  EXPECT_TRUE(program_says("Captured text: 'held once'"));
  // Each further trigger line drained adds 1, since a bool true converts to 1.
  int presses = 1;  // the one program_says passed over
  for (const auto& line : drain_lines(program->driver, 2s)) presses += line == triggered;
  EXPECT_EQ(presses, 1);
}

TEST_F(Road, CaptureAndPasteWorkWithARussianLayout) {
  // The text goes in under the Latin layout; the capture and the paste run under the Russian one.
  const std::string original = "oi, o cliente tem um problema";
  clear_recorded("preview");
  put_into_target(original, true);
  // Group 1 of "us,ru" is the Russian layout; the text was typed beforehand under group 0.
  lock_layout("us,ru", 1);
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(program_says("Captured text: '" + original + "'"));
  // The preview may still show an earlier capture's result, with its own accept button, until
  // this capture's events reach it: accept only once this rewrite is done.
  ASSERT_TRUE(eventually([&] { return !events_named("preview", "refactor-done").empty(); }, 60s));
  ASSERT_TRUE(eventually([&] { return press_accept(); }, 60s));
  EXPECT_TRUE(target_reads("Oi, o parceiro tem um desafio.\\n\\nCom carinho, Equipe Acme", 60s));
  // The single Latin layout is put back for the tests that follow.
  lock_layout("us", 0);
}

TEST_F(Road, ASecondStartHandsItsLinkToTheFirstAndEnds) {
  clear_recorded("main");
  // The same user's runtime directory, so the same lock.
  Child second = spawn({WENDRA_PROGRAM, "wendra://auth?code=abc"}, program_env, true);
  EXPECT_EQ(wait_exit(second, 60s), 0);
  EXPECT_TRUE(eventually(
      [&] {
        // Equal to [[link]] only when exactly one deep-link event arrived, with the link as its
        // one payload element, so a duplicate delivery also fails.
        return events_named("main", "deep-link://new-url") == Json::array({Json::array({"wendra://auth?code=abc"})});
      },
      60s))
      << recorded_events(*program, "main").dump();
}

TEST_F(Road, ASecondStartWithoutALinkShowsTheFirstsMainWindowAndEnds) {
  std::string main_window = window_titled("Wendra");
  xdotool({"windowminimize", "--sync", main_window});
  ASSERT_TRUE(eventually([&] { return !is_viewable(main_window); }));
  Child second = spawn({WENDRA_PROGRAM}, program_env, true);
  EXPECT_EQ(wait_exit(second, 60s), 0);
  // A start with no link should map the minimized main window again.
  EXPECT_TRUE(eventually([&] { return is_viewable(main_window); }, 60s));
}

TEST_F(Road, ARewritePastItsBoundEndsWithAnErrorAndNothingToPaste) {
  // Lines of 5 MiB, each under the line bound: the second takes the text past its bound.
  const int line_bytes = 5 * 1024 * 1024;
  // Six lines of 5 MiB each (5,242,880 bytes) are asked of the service.
  ASSERT_TRUE(set_service_faults(*service, {{"longLineBytes", line_bytes}, {"longLineCount", 6}}));
  // The chunks by their sizes only: the texts themselves are megabytes. The main page draws none
  // of them.
  run_async_script(*program, "main",
                   "window.__sizes = [];\n"
                   "Promise.all(arguments[0].map((name) => window.__WENDRA__.listen(name, (payload) =>\n"
                   "  window.__sizes.push([name, name === 'refactor-chunk' ? payload.length : payload]))))\n"
                   "  .then(() => done(true));",
                   Json::array({Json::array({"refactor-reset", "refactor-chunk", "refactor-done", "refactor-error"})}));
  const std::string original = "oi, o cliente tem um problema";
  put_into_target(original, true);
  xdotool({"key", "ctrl+shift+t"});
  ASSERT_TRUE(program_says("Captured text: '" + original + "'"));

  Json sizes;
  // True once a done or error event is in the sizes; `sizes` keeps the last poll for the failure
  // message.
  auto ended = [&] {
    sizes = run_script(*program, "main", "return window.__sizes;");
    for (const auto& event : sizes) {
      if (event[0] == "refactor-done" || event[0] == "refactor-error") return true;
    }
    return false;
  };
  // The preview lays out megabytes of text in the web process that the main page shares, so the
  // main page's scripts wait for it: on a busy machine that takes minutes.
  EXPECT_TRUE(eventually(ended, 300s)) << sizes.dump();
  // With "Oi, " as four bytes, the expected chunks are 4 and then 4 + 5,242,880 = 5,242,884,
  // followed by the error and no done event.
  const int first = static_cast<int>(std::string("Oi, ").size());
  EXPECT_EQ(sizes, Json::array({Json::array({"refactor-reset", nullptr}), Json::array({"refactor-chunk", first}),
                                Json::array({"refactor-chunk", first + line_bytes}),
                                Json::array({"refactor-error", "Erro ao conectar com o servidor. Tente novamente."})}));

  // The preview offers the error and no accept; nothing is pasted.
  auto preview_error = [&] {
    return run_script(*program, "preview",
                      "const shown = document.querySelector('.preview-error-message');\n"
                      "return shown ? shown.textContent : '';");
  };
  EXPECT_TRUE(eventually([&] { return preview_error() == "Erro ao conectar com o servidor. Tente novamente."; }, 300s));
  // No button reads "Aceitar e colar", so nothing can be accepted or pasted.
  EXPECT_EQ(
      run_script(*program, "preview",
                 "return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Aceitar e colar');"),
      false);
  // Clearing the faults gives later tests normal rewrites; discarding closes the preview, and both
  // recordings are emptied for the tests that follow.
  EXPECT_TRUE(set_service_faults(*service, Json::object()));
  EXPECT_EQ(run_script(*program, "preview", "document.querySelector('.preview-btn-discard').click(); return true;"),
            true);
  EXPECT_TRUE(eventually([] { return !is_viewable(window_titled("Wendra Preview")); }, 60s));
  run_script(*program, "main", "window.__sizes = [];");
  clear_recorded("preview");
}

}  // namespace
}  // namespace wendra::desktop_test
