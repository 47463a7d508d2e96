// The whole road through the embedded page itself: the page was built to talk to
// http://localhost:3000, so the stand-in service listens there, the user signs in on the login
// screen of the `main` window, and a capture streams its rewrite into the `preview` window.
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/desktop/road_harness.hpp"

namespace wendra::desktop_test {
namespace {

// The service is bound to this fixed port because the page connects there. SetUp fails early when
// something else already holds it.
constexpr int page_service_port = 3000;
const std::string demo_email = "demo@wendra.dev";
const std::string demo_password = "wendra-demo";

// True when nothing listens on 127.0.0.1:`port` (connections lingering in TIME_WAIT do not count).
bool port_is_free(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  // SO_REUSEADDR lets the bind succeed over connections lingering in TIME_WAIT, so only a live
  // listener makes it fail.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // The socket is closed right after the bind, so the check does not keep the port.
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

// Reads the program's output until every needle has been seen in some line; the needles not seen.
std::set<std::string> wait_for_lines(Child& child, std::set<std::string> needles, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!needles.empty()) {
    // Each read waits only for the time still left, so the whole call never runs past `timeout`.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    auto line = read_line(child, left);
    // A read that yields nothing ends the wait early; the needles not yet seen are returned.
    if (!line) break;
    for (auto it = needles.begin(); it != needles.end();) {
      // One line can satisfy several needles. erase returns the next position, so removing a
      // needle neither skips the following one nor uses an invalidated iterator.
      it = line->find(*it) != std::string::npos ? needles.erase(it) : std::next(it);
    }
  }
  return needles;
}

void screenshot(const std::string& name) {
  std::filesystem::create_directories(SCREENSHOT_DIR);
  // Captures the whole root window with ImageMagick's import, creating the directory first if
  // needed.
  run({"import", "-window", "root", std::string(SCREENSHOT_DIR) + "/" + name + ".png"});
}

// SetUp starts the window manager, the service, the target and the driven program in that order.
// TearDown stops them in reverse.
class PageRoad : public testing::Test {
 protected:
  Child wm;
  Child service;
  Child target;
  std::string target_window;
  DrivenProgram program;

  void SetUp() override {
    ASSERT_TRUE(port_is_free(page_service_port))
        << "port " << page_service_port << " is taken: the page talks to http://localhost:" << page_service_port
        << ", so the stand-in service must listen there; stop whatever holds port " << page_service_port;
    wm = start_openbox();
    service = spawn({DEVSERVICE, "--port", std::to_string(page_service_port), "--fast-hash"}, {}, true);
    ASSERT_TRUE(wait_for_line(service, "Listening on http://127.0.0.1:" + std::to_string(page_service_port), 60s))
        << "the stand-in service did not start on port " << page_service_port;
    target = spawn({TARGET_APP, ""}, no_bus_environment(), true);
    ASSERT_TRUE(wait_for_line(target, "ready", 60s)) << "the target did not start";
    ASSERT_TRUE(eventually([&] { return !(target_window = window_titled("Wendra test target")).empty(); }, 60s))
        << "the target's window did not appear";
    // program_environment gives the program new directories, so its page starts with empty local
    // storage and shows the login screen.
    program = start_driven_program(WENDRA_PROGRAM, program_environment("page"));
  }

  void TearDown() override {
    // The driven program ends first, while the service it may still be talking to is up.
    end_driven_program(program);
    stop(target);
    stop(service);
    stop(wm);
  }

  // The demo user's command count in Acme Moda, as the service lists it.
  size_t acme_command_count() {
    // Signs in independently over HTTP to get a token of its own, then counts org_acme's commands.
    // Parsing with exceptions off turns a bad body into a discarded value instead of a throw.
    httplib::Client client("127.0.0.1", page_service_port);
    Json signed_in =
        Json::parse(client
                        .Post("/api/auth/sign-in/email",
                              Json{{"email", demo_email}, {"password", demo_password}}.dump(), "application/json")
                        ->body,
                    nullptr, false);
    httplib::Headers headers{{"Authorization", "Bearer " + signed_in.value("token", "")}};
    Json listed = Json::parse(client.Get("/api/commands?orgId=org_acme", headers)->body, nullptr, false);
    return listed["commands"].size();
  }

  std::string text_of(const std::string& label, const std::string& css) {
    Json text = run_script(program, label,
                           "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;",
                           Json::array({css}));
    return text.is_string() ? text.get<std::string>() : "<none>";
  }

  void sign_in_on_the_login_screen() {
    ASSERT_TRUE(eventually([&] { return is_viewable(window_titled("Wendra")); }, 60s)) << "main was not mapped";
    // The button's label is the sign that the login form rendered. On failure, the message shows
    // what #root contains instead.
    ASSERT_TRUE(eventually([&] { return text_of("main", ".login-form .login-btn") == "Entrar"; }, 60s))
        << "no login screen; main shows: " << text_of("main", "#root");
    EXPECT_EQ(text_of("main", ".login-subtitle"), "A voz da sua marca, em todo lugar");
    screenshot("page-road-main-login");
    ASSERT_TRUE(type_into_element(program, "main", ".login-form input[type=email]", demo_email));
    ASSERT_TRUE(type_into_element(program, "main", ".login-form input[type=password]", demo_password));
    // Drains the driver's output right before the click, so the waits that follow mostly see lines
    // printed after sign-in.
    drain_lines(program.driver, 50ms);
    ASSERT_TRUE(click_element(program, "main", ".login-form .login-btn"));

    // rfind(x, 0) == 0 is a prefix test: the badge must start with the organization name and may
    // carry more text after it.
    bool home = eventually([&] { return text_of("main", ".org-badge").rfind("Acme Moda", 0) == 0; }, 60s);
    ASSERT_TRUE(home) << "no home screen with Acme Moda; login error: " << text_of("main", ".login-error");
    // The page handed the session to the native side, which printed what it took.
    std::string commands_synced = "Synced " + std::to_string(acme_command_count()) + " commands";
    auto missing =
        wait_for_lines(program.driver, {"Token synced", commands_synced, "Synced org: Acme Moda (org_acme)"}, 60s);
    // gtest streams this message only when the expectation fails, so `missing` is non-empty
    // whenever it is dereferenced.
    EXPECT_TRUE(missing.empty()) << "the program never said: " << *missing.begin();
    // The page must also have kept the session token in its local storage.
    EXPECT_EQ(run_script(program, "main", "return localStorage.getItem('wendra_session_token') !== null;"), true);
    screenshot("page-road-main-signed-in");
  }

  // Every rendered state of the preview's "Refatorado" text, kept in window.__refactored.
  void watch_refactored_panel() {
    // The observer records a new state only when the text or the cursor's presence changes, so
    // bursts of identical mutations collapse into one entry.
    run_script(
        program, "preview",
        "window.__refactored = [];\n"
        "const record = () => {\n"
        "  const panel = document.querySelector('.preview-panel-refactored .preview-panel-content');\n"
        "  if (!panel) return;\n"
        "  const state = { text: panel.textContent, cursor: panel.querySelector('.cursor') !== null };\n"
        "  const last = window.__refactored[window.__refactored.length - 1];\n"
        "  if (!last || last.text !== state.text || last.cursor !== state.cursor) window.__refactored.push(state);\n"
        "};\n"
        "new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true "
        "});\n");
  }
};

TEST_F(PageRoad, SignInOnTheLoginScreenThenACaptureStreamsItsRewriteIntoThePreview) {
  sign_in_on_the_login_screen();
  // An ASSERT that fails inside the helper returns only from the helper, so the test has to stop
  // here itself.
  if (HasFatalFailure()) return;

  // The stand-in service's rewrite of this text for Acme Moda.
  const std::string original = "oi, o cliente tem um problema";
  const std::string rewritten = "Oi, o parceiro tem um desafio.\n\nCom carinho, Equipe Acme";
  // The observer is installed before the capture, so the first streamed state is not missed.
  watch_refactored_panel();
  xdotool({"windowactivate", "--sync", target_window});
  // Empties the target's field, so the typed text is all it holds.
  xdotool({"key", "ctrl+a", "BackSpace"});
  xdotool({"type", "--delay", "5", original});
  // Waits for the target to report the full text, so the capture cannot run ahead of xdotool's
  // typing.
  ASSERT_TRUE(wait_for_line(target, "text: " + original, 60s));
  xdotool({"key", "ctrl+a"});
  xdotool({"key", "ctrl+shift+t"});
  EXPECT_TRUE(wait_for_line(program.driver, "Captured text: '" + original + "'", 60s));
  EXPECT_TRUE(eventually([] { return is_viewable(window_titled("Wendra Preview")); }, 60s));

  // The accept button's label marks a finished rewrite, so the checks below see the final state.
  ASSERT_TRUE(
      eventually([&] { return text_of("preview", ".preview-actions .preview-btn-accept") == "Aceitar e colar"; }, 60s))
      << "the rewrite never finished; the preview shows: " << text_of("preview", "#root");
  EXPECT_EQ(text_of("preview", ".preview-panel-refactored .preview-panel-label"), "Refatorado");
  EXPECT_EQ(text_of("preview", ".preview-panel-refactored .preview-panel-content"), rewritten);
  EXPECT_EQ(text_of("preview", ".preview-panel-original .preview-panel-content"), original);
  // Once streaming is done, the cursor element is gone.
  EXPECT_EQ(text_of("preview", ".preview-panel-refactored .cursor"), "<none>");

  // Streamed: the panel showed partial texts, each a beginning of the rewrite, with the cursor after it.
  Json states = run_script(program, "preview", "return window.__refactored;");
  size_t partial = 0;
  for (const auto& state : states) {
    std::string text = state["text"];
    // Only states shown with the cursor are partial states of the stream.
    if (!state["cursor"].get<bool>()) continue;
    const std::string cursor = "\u258B";
    // Makes sure the text is at least as long as the cursor glyph before substr takes its tail.
    ASSERT_GE(text.size(), cursor.size()) << states.dump();
    EXPECT_EQ(text.substr(text.size() - cursor.size()), cursor) << states.dump();
    text.resize(text.size() - cursor.size());
    EXPECT_EQ(rewritten.rfind(text, 0), 0u) << "not a beginning of the rewrite: " << text;
    // Counts partial states that are non-empty and short of the full rewrite. "Oi, o" counts; an
    // empty text or the whole rewrite does not.
    partial += !text.empty() && text != rewritten;
  }
  // More than one partial state is required, so a single jump from empty to complete is not taken
  // for streaming.
  EXPECT_GT(partial, 1u) << "the rewrite did not stream into the panel: " << states.dump();
  screenshot("page-road-preview");
}

}  // namespace
}  // namespace wendra::desktop_test
