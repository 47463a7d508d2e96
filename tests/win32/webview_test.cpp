// The Win32 shell's web views against the fake WebView2 environment: the windows and their views,
// the embedded page under the local origin, the page bridge, the local-origin rules, process
// failure and the user data folder.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which they need
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include "platform/page/access_check.hpp"
#include "platform/win32/text_encoding.hpp"
#include "tests/win32/webview_harness.hpp"

namespace {

using namespace wendra;
using namespace wendra::test;

const std::string local_page = "wendra-app://localhost/index.html";

// GetClientRect gives the rectangle in the window's own coordinates, so left and top are zero and
// right and bottom are the width and height; if the call fails the zeroed rectangle is returned.
RECT client_area(HWND window) {
  RECT area{};
  GetClientRect(window, &area);
  return area;
}

// The backend looks the window up by its label; the handle is cast to HWND so the Win32 queries
// below can use it.
HWND window_of(ShellRun& run, const std::string& label) {
  return reinterpret_cast<HWND>(run.backend->window_handle(label));
}

// Standard base64 decoding: each alphabet character adds 6 bits, and a byte is emitted whenever 8
// or more are pending. For "TWE=", T and W give 12 bits and emit 'M', E brings 10 bits and emits
// 'a', '=' is skipped, and the 2 leftover bits are dropped. Only the low 13 bits of bits are ever
// read, so unsigned wraparound on long input does no harm.
std::string base64_decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    auto at = alphabet.find(c);
    // Padding, whitespace and any other character outside the alphabet are ignored.
    if (at == std::string::npos) continue;
    bits = (bits << 6) | static_cast<unsigned>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST(WebViews, ThreeWindowsWithTheirSettingsEachHostOneView) {
  run_shell(product_setup(),
            {[](ShellRun& run) {
               // One row per window: its expected client size, whether it is shown, framed,
               // topmost, and whether its page background is transparent.
               struct Expected {
                 const char* label;
                 LONG width, height;
                 bool visible, framed, topmost, transparent;
               };
               // Only main is shown and framed; status and preview start hidden, frameless,
               // topmost and transparent.
               for (const Expected& want : {Expected{"main", 800, 760, true, true, false, false},
                                            Expected{"status", 250, 80, false, false, true, true},
                                            Expected{"preview", 560, 420, false, false, true, true}}) {
                 SCOPED_TRACE(want.label);
                 HWND window = window_of(run, want.label);
                 ASSERT_NE(window, nullptr);
                 RECT area = client_area(window);
                 EXPECT_EQ(area.right - area.left, want.width);
                 EXPECT_EQ(area.bottom - area.top, want.height);
                 EXPECT_EQ(bool(IsWindowVisible(window)), want.visible);
                 LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
                 LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
                 // WS_CAPTION is the border bit plus the dialog-frame bit, so all of it must be
                 // set; a nonzero check would also accept a bare border.
                 EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, want.framed);
                 EXPECT_EQ((style & WS_THICKFRAME) != 0, want.framed);  // only main is resizable
                 EXPECT_EQ((extended & WS_EX_TOPMOST) != 0, want.topmost);
                 EXPECT_EQ((extended & WS_EX_TOOLWINDOW) != 0, false);  // every window is on the taskbar

                 Json view = run.view(want.label);
                 EXPECT_EQ(view.value("uri", ""), local_page);
                 // The view's bounds, as left, top, right, bottom, must equal the client
                 // rectangle, so the view fills the window's client area exactly.
                 EXPECT_EQ(view["bounds"], Json::array({area.left, area.top, area.right, area.bottom}));
                 EXPECT_EQ(view.value("visible", false), true);
                 // The first component of the view's background is zero for the transparent
                 // windows and nonzero for main.
                 if (want.transparent) EXPECT_EQ(view["background"][0], 0) << view["background"];
                 else EXPECT_NE(view["background"][0], 0) << view["background"];
                 // Exactly two scripts run at each new document: the first mentions the page
                 // global and carries the window's label as a quoted string, the second holds the
                 // opener call used for link clicks.
                 Json scripts = view["scripts_on_document_created"];
                 ASSERT_EQ(scripts.size(), 2u);
                 EXPECT_NE(scripts[0].get<std::string>().find("__WENDRA__"), std::string::npos);
                 // The label is searched with its quotes, so one label cannot match as part of
                 // another word.
                 EXPECT_NE(scripts[0].get<std::string>().find(std::string("\"") + want.label + "\""),
                           std::string::npos);
                 EXPECT_NE(scripts[1].get<std::string>().find("plugin:opener|open_url"), std::string::npos);
                 // The default of true makes an absent setting fail the check, just as an enabled
                 // one would.
                 EXPECT_EQ(view["settings"].value("IsZoomControlEnabled", true), false) << view["settings"];
               }
               // Main may be made smaller down to 400 x 600 of client area, no further.
               HWND main = window_of(run, "main");
               // The requested 100 x 100 is the outer window size; the result is checked on the
               // client area, which must stop at 400 x 600.
               SetWindowPos(main, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
               RECT least = client_area(main);
               EXPECT_EQ(least.right - least.left, 400);
               EXPECT_EQ(least.bottom - least.top, 600);
               // Preview sits in the middle of the work area.
               RECT work{}, frame{};
               SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
               GetWindowRect(window_of(run, "preview"), &frame);
               // The tolerance of 1 absorbs the rounding of integer halving when a width or height
               // is odd.
               EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
               EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);
             },
             // The view follows its window's client area.
             [](ShellRun& run) {
               HWND main = window_of(run, "main");
               SetWindowPos(main, nullptr, 0, 0, 1000, 900, SWP_NOMOVE | SWP_NOZORDER);
               RECT area = client_area(main);
               EXPECT_EQ(run.view("main")["bounds"], Json::array({area.left, area.top, area.right, area.bottom}));
             }});
}

TEST(WebViews, EnvironmentRegistersTheLocalSchemeAndKeepsDataUnderLocalAppData) {
  run_shell(product_setup(), {[](ShellRun&) {
              // The fake reports what the shell passed when it created the WebView2 environment.
              Json environment = fake_control({{"op", "environment"}});
              PWSTR local = nullptr;
              // SHGetKnownFolderPath allocates the path with the COM task allocator, hence the
              // CoTaskMemFree once it has been copied into expected.
              SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
              std::string expected = platform::win32::to_utf8(local) + "\\com.wendra.app";
              CoTaskMemFree(local);
              EXPECT_EQ(environment.value("user_data_folder", ""), expected);
              // The folder has to exist on disk, not merely be named to the environment.
              EXPECT_NE(GetFileAttributesW(platform::win32::to_utf16(expected).c_str()), INVALID_FILE_ATTRIBUTES);
              // No browser folder is given, so the environment is not pinned to a runtime folder.
              EXPECT_TRUE(environment["browser_folder"].is_null());
              Json schemes = environment["custom_schemes"];
              // Exactly one custom scheme is registered. It is marked secure, has an authority
              // part, and lists only the local origin as allowed.
              ASSERT_EQ(schemes.size(), 1u) << schemes;
              EXPECT_EQ(schemes[0].value("scheme", ""), "wendra-app");
              EXPECT_EQ(schemes[0].value("treat_as_secure", false), true);
              EXPECT_EQ(schemes[0].value("has_authority", false), true);
              EXPECT_EQ(schemes[0]["allowed_origins"], Json::array({"wendra-app://localhost"}));
            }});
}

TEST(WebViews, AssetTableAnsweredForTheLocalOriginOnly) {
  ShellSetup setup = product_setup();
  run_shell(
      setup, {[setup](ShellRun& run) {
        int view = run.view_number("preview");
        // Each request is sent to preview's view as a GET; the context defaults to a document
        // load, and the loop passes a script load.
        auto request = [view](const std::string& uri, const char* context = "document") {
          return fake_control(
              {{"op", "request"}, {"view", view}, {"uri", uri}, {"method", "GET"}, {"context", context}});
        };
        struct Served {
          const char* uri;
          const char* path;
          const char* type;
        };
        // The root path falls back to index.html, a query string and fragment are dropped before
        // the lookup, and the content type follows the file's extension.
        for (const Served& want :
             {Served{"wendra-app://localhost/index.html", "/index.html", "text/html; charset=utf-8"},
              Served{"wendra-app://localhost/", "/index.html", "text/html; charset=utf-8"},
              Served{"wendra-app://localhost/assets/page.js?v=2#top", "/assets/page.js",
                     "text/javascript; charset=utf-8"},
              Served{"wendra-app://localhost/logo.png", "/logo.png", "image/png"}}) {
          Json answer = request(want.uri, "script");
          SCOPED_TRACE(want.uri);
          EXPECT_EQ(answer.value("handled", false), true) << answer;
          EXPECT_EQ(answer.value("status", 0), 200);
          EXPECT_EQ(answer["headers"].value("Content-Type", ""), want.type);
          // The fake returns the body base64-encoded; value() on the asset read throws if the
          // asset table lacks the path.
          EXPECT_EQ(base64_decode(answer.value("body_base64", "")),
                    platform::read_asset(setup.context->assets, want.path).value());
        }
        // A missing file under the local origin is still answered, with 404, instead of being
        // passed on.
        Json missing = request("wendra-app://localhost/nothing.js");
        EXPECT_EQ(missing.value("handled", false), true);
        EXPECT_EQ(missing.value("status", 0), 404);
        // Another scheme, a host that only begins with the local one, another host on the local
        // scheme, and plain http on localhost are all left unhandled for the view to deal with;
        // the default of true makes a missing field fail.
        for (const char* elsewhere : {"https://example.com/index.html", "wendra-app://localhost.evil.com/index.html",
                                      "wendra-app://other/index.html", "http://localhost/index.html"}) {
          EXPECT_EQ(request(elsewhere).value("handled", true), false) << elsewhere;
        }
      }});
}

TEST(WebViews, BridgeAnswersCallsAndDeliversEventsInOrder) {
  run_shell(
      product_setup(),
      {[](ShellRun& run) {
         // log_end marks where the log stands, so posted_since returns only what the page received
         // after this point.
         long since = run.log_end();
         // Four calls from status: an own command, the window title, a request to show the window,
         // and the app version; each must be delivered to the shell.
         EXPECT_EQ(run.post("status", {{"id", 1}, {"cmd", "sync_token"}, {"args", {{"token", "t"}}}})["delivered"],
                   true);
         EXPECT_EQ(run.post("status", {{"id", 2}, {"cmd", "plugin:window|title"}}).value("delivered", false), true);
         EXPECT_EQ(run.post("status", {{"id", 3}, {"cmd", "plugin:window|show"}}).value("delivered", false), true);
         EXPECT_EQ(run.post("status", {{"id", 4}, {"cmd", "plugin:app|version"}}).value("delivered", false), true);
         std::vector<Json> answers = run.posted_since("status", since);
         ASSERT_EQ(answers.size(), 4u);
         // Answers come back in call order, with the id of the call they answer.
         EXPECT_EQ(answers[0], (Json{{"kind", "answer"}, {"id", 1}, {"ok", true}, {"value", "sync_token"}}));
         EXPECT_EQ(answers[1], (Json{{"kind", "answer"}, {"id", 2}, {"ok", true}, {"value", "Wendra Status"}}));
         // Showing the window from status is refused with a "not allowed" error, and the window
         // stays hidden.
         EXPECT_EQ(answers[2].value("ok", true), false);
         EXPECT_NE(answers[2].value("error", "").find("not allowed"), std::string::npos) << answers[2];
         EXPECT_EQ(answers[3], (Json{{"kind", "answer"}, {"id", 4}, {"ok", true}, {"value", "0.1.0"}}));
         EXPECT_FALSE(IsWindowVisible(window_of(run, "status")));
         // Only the own command reached the product's handler, with its arguments and the label of
         // the calling window; the plugin commands were answered without it.
         EXPECT_EQ(run.own_calls.size(), 1u);
         EXPECT_EQ(run.own_calls[0].args, (Json{{"token", "t"}}));
         EXPECT_EQ(run.own_calls[0].window_label, "status");
       },
       [](ShellRun& run) {
         // preview listens to the chunks; main to nothing.
         long since = run.log_end();
         // The subscription itself is answered exactly once.
         run.post("preview", {{"id", 7}, {"cmd", "plugin:event|listen"}, {"args", {{"event", "refactor-chunk"}}}});
         std::vector<Json> answers = run.posted_since("preview", since);
         EXPECT_EQ(answers.size(), 1u);
         since = run.log_end();
         // Three chunks and then a done event go to every page. preview subscribed to chunks only,
         // so it gets the three chunks in emit order: "a", "ab", "abc" (the first index + 1
         // letters of "abc"). The done event is not delivered to it.
         for (const char* text : {"a", "ab", "abc"}) run.backend->emit_to_all_pages("refactor-chunk", text);
         run.backend->emit_to_all_pages("refactor-done", Json{{"original", "x"}, {"refactored", "y"}});
         std::vector<Json> events = run.posted_since("preview", since);
         ASSERT_EQ(events.size(), 3u);
         for (std::size_t index = 0; index < events.size(); ++index) {
           EXPECT_EQ(events[index], (Json{{"kind", "event"},
                                          {"event", "refactor-chunk"},
                                          {"payload", std::string("abc").substr(0, index + 1)}}));
         }
         // main subscribed to nothing, so nothing reaches it.
         EXPECT_TRUE(run.posted_since("main", since).empty());
       },
       [](ShellRun& run) {
         // An unknown own command is the shell's to refuse.
         long since = run.log_end();
         // A command the product does not know gets an error answer naming the command.
         run.post("main", {{"id", 9}, {"cmd", "no_such_command"}});
         std::vector<Json> answers = run.posted_since("main", since);
         ASSERT_EQ(answers.size(), 1u);
         EXPECT_EQ(
             answers[0],
             (Json{{"kind", "answer"}, {"id", 9}, {"ok", false}, {"error", "Command no_such_command not found"}}));
       }});
}

TEST(WebViews, CallsFromARemoteDocumentOrAFrameAreRefused) {
  run_shell(product_setup(), {[](ShellRun& run) {
              long since = run.log_end();
              // Three origins that are not the local one: a remote site, a host that starts with
              // the local host name, and localhost over http on another port.
              for (const char* source :
                   {"https://example.com/", "wendra-app://localhost.evil.com/index.html", "http://localhost:3000/"}) {
                // The third argument of post is the document's address that the message claims to
                // come from.
                run.post("main", {{"id", 1}, {"cmd", "plugin:event|listen"}, {"args", {{"event", "refactor-chunk"}}}},
                         source);
                run.post("main", {{"id", 2}, {"cmd", "sync_token"}, {"args", {{"token", "stolen"}}}}, source);
              }
              std::vector<Json> answers = run.posted_since("main", since);
              // Two calls for each of the three sources make six answers, and every one is refused
              // with an error naming the page's origin.
              ASSERT_EQ(answers.size(), 6u);
              for (const auto& answer : answers) {
                EXPECT_EQ(answer.value("ok", true), false) << answer;
                EXPECT_NE(answer.value("error", "").find("not allowed for a page from"), std::string::npos) << answer;
              }
              // The refused own command never reached the product's handler.
              EXPECT_TRUE(run.own_calls.empty());
              // Nothing subscribed: the event reaches nobody.
              since = run.log_end();
              // The refused subscriptions subscribed nothing, so the emitted chunk is posted
              // nowhere.
              run.backend->emit_to_all_pages("refactor-chunk", "x");
              EXPECT_TRUE(run.posted_since("main", since).empty());

              // A frame's message never reaches the shell, not even from a local frame.
              since = run.log_end();
              // The last argument marks the message as coming from a frame: it is not delivered
              // even from the local page, and nothing is answered or handled.
              Json framed =
                  run.post("main", {{"id", 3}, {"cmd", "sync_token"}, {"args", {{"token", "x"}}}}, local_page, true);
              EXPECT_EQ(framed.value("delivered", true), false);
              EXPECT_TRUE(run.posted_since("main", since).empty());
              EXPECT_TRUE(run.own_calls.empty());
            }});
}

TEST(WebViews, AnswerOfADocumentThatHasGoneIsDropped) {
  ShellSetup setup = product_setup();
  // Shared storage, so the handler and the second step see the same kept replies.
  auto held = std::make_shared<std::vector<platform::Reply>>();
  // The handler keeps each reply unanswered and returns true to take the call, so the answer waits
  // until the test resolves it.
  setup.command_handler = [held](platform::CommandCall& call) {
    held->push_back(call.reply);
    return true;
  };
  run_shell(setup,
            {[](ShellRun& run) {
               // The call is held by the handler. A navigation not started by the user then loads
               // a new document in main, and it must not be cancelled.
               run.post("main", {{"id", 1}, {"cmd", "accept_refactor"}});
               Json moved = fake_control(
                   {{"op", "navigation"}, {"view", run.view_number("main")}, {"uri", local_page}, {"user", false}});
               EXPECT_EQ(moved.value("cancelled", true), false);
             },
             [held](ShellRun& run) {
               long since = run.log_end();
               ASSERT_EQ(held->size(), 1u);
               (*held)[0].resolve(nullptr);
               EXPECT_TRUE(run.posted_since("main", since).empty());
             }});
}

TEST(WebViews, ViewsStayOnTheLocalOriginAndOutsideAddressesGoToTheBrowser) {
  run_shell(
      product_setup(), {[](ShellRun& run) {
        int view = run.view_number("main");
        struct Case {
          const char* uri;
          bool cancelled;
          bool opened;
        };
        // The local page may load. Web and mail addresses are cancelled and handed to the browser.
        // A file path, an https address without its two slashes, and a host that only starts with
        // the local host name are cancelled and opened nowhere.
        for (const Case& test :
             {Case{"wendra-app://localhost/index.html", false, false},
              Case{"https://example.com/desktop-auth", true, true}, Case{"mailto:ajuda@wendra.app", true, true},
              Case{"file:///C:/windows/win.ini", true, false}, Case{"https:example.com", true, false},
              Case{"wendra-app://localhost.evil.com/", true, false}}) {
          // opened is cleared before each request, so each check counts only what that request
          // opened.
          run.opened.clear();
          // A user-started navigation; the default of !test.cancelled makes an absent field fail
          // either way.
          Json navigated = fake_control({{"op", "navigation"}, {"view", view}, {"uri", test.uri}, {"user", true}});
          EXPECT_EQ(navigated.value("cancelled", !test.cancelled), test.cancelled) << test.uri;
          EXPECT_EQ(run.opened.size(), test.opened ? 1u : 0u) << test.uri;
          run.opened.clear();
          // A request for a new window is always handled, so no popup view is made, and the same
          // rule decides what reaches the browser.
          Json window = fake_control({{"op", "new_window"}, {"view", view}, {"uri", test.uri}});
          EXPECT_EQ(window.value("handled", false), true) << test.uri;
          EXPECT_EQ(run.opened.size(), test.opened ? 1u : 0u) << test.uri;
        }
        // After every case the view is still on the local page.
        EXPECT_EQ(run.view("main").value("uri", ""), local_page);
        // The link-click script's call: the opener's scope decides.
        run.opened.clear();
        long since = run.log_end();
        // The opener's scope lets the https address through and refuses the file path with an
        // error naming it, so only the first is opened.
        run.post("main", {{"id", 1}, {"cmd", "plugin:opener|open_url"}, {"args", {{"url", "https://a.b/c"}}}});
        run.post("main", {{"id", 2}, {"cmd", "plugin:opener|open_url"}, {"args", {{"url", "file:///C:/x"}}}});
        std::vector<Json> answers = run.posted_since("main", since);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0].value("ok", false), true);
        EXPECT_EQ(
            answers[1],
            (Json{{"kind", "answer"}, {"id", 2}, {"ok", false}, {"error", "Not allowed to open url file:///C:/x"}}));
        EXPECT_EQ(run.opened, std::vector<std::string>{"https://a.b/c"});
      }});
}

TEST(WebViews, RenderProcessFailureReloadsThePage) {
  // Shared so the polling step reads the log position the first step took.
  auto since = std::make_shared<long>(0);
  run_shell(product_setup(),
            {[since](ShellRun& run) {
               // The page subscribes first, so the later check can show that the reload dropped
               // the subscription.
               run.post("main", {{"id", 1}, {"cmd", "plugin:event|listen"}, {"args", {{"event", "refactor-chunk"}}}});
               *since = run.log_end();
               Json failed =
                   fake_control({{"op", "fail"}, {"view", run.view_number("main")}, {"kind", "render_process_exited"}});
               EXPECT_EQ(failed.value("raised", false), true);
             },
             [since](ShellRun& run) -> bool {
               int view = run.view_number("main");
               long reloads = 0;
               for (const auto& entry : run.log_since(*since)) {
                 if (entry.value("view", -1) == view && entry.value("kind", "") == "reload") ++reloads;
               }
               if (reloads == 0) return false;
               EXPECT_EQ(reloads, 1);
               // The reloaded page starts without subscriptions.
               long after = run.log_end();
               run.backend->emit_to_all_pages("refactor-chunk", "x");
               EXPECT_TRUE(run.posted_since("main", after).empty());
               return true;
             }});
}

TEST(WebViews, BrowserProcessFailureMakesTheViewsAgain) {
  run_shell(product_setup(),
            {[](ShellRun& run) {
               // Failing the browser process through status's view affects all three windows, not
               // only status.
               fake_control({{"op", "fail"}, {"view", run.view_number("status")}, {"kind", "browser_process_exited"}});
             },
             [](ShellRun& run) -> bool {
               for (const char* label : {"main", "status", "preview"}) {
                 int number = run.view_number(label);
                 // A view number below first_view + 3 still belongs to the first three views, so
                 // the views have not been made again yet.
                 if (number < run.first_view + 3) return false;
                 // A remade view also has to be showing the local page again.
                 if (run.view(label).value("uri", "") != local_page) return false;
               }
               return true;
             }});
}

}  // namespace

namespace {

TEST(WebViews, ClosingAWindowReleasesItsView) {
  // Counts of live fake objects by kind before the close, shared with the later step.
  auto before = std::make_shared<Json>();
  auto closed_view = std::make_shared<int>(-1);
  run_shell(product_setup(), {[before, closed_view](ShellRun& run) {
                                *before = fake_control({{"op", "objects"}})["kinds"];
                                *closed_view = run.view_number("status");
                                // Destroying the window removes its label from the backend at
                                // once.
                                DestroyWindow(window_of(run, "status"));
                                EXPECT_FALSE(run.backend->has_window("status"));
                              },
                              [before, closed_view](ShellRun&) {
                                // By the next step the fake marks the closed window's view as
                                // closed.
                                for (const auto& view : fake_control({{"op", "views"}})) {
                                  if (view.value("view", -1) == *closed_view)
                                    EXPECT_EQ(view.value("closed", false), true);
                                }
                                Json after = fake_control({{"op", "objects"}})["kinds"];
                                // One controller and one web view fewer than before show that both
                                // were released.
                                for (const char* kind : {"controller", "web_view"}) {
                                  EXPECT_EQ(after.value(kind, 0), before->value(kind, 0) - 1) << kind << " " << after;
                                }
                              }});
}

}  // namespace

namespace {

TEST(WebViews, FocusOfAWindowGoesOnToItsPage) {
  auto since = std::make_shared<long>(0);
  run_shell(product_setup(), {[since](ShellRun& run) {
                                *since = run.log_end();
                                // Taking focus away first makes focusing main a real change of
                                // focus.
                                SetFocus(nullptr);
                                run.backend->focus_window("main");
                              },
                              [since](ShellRun& run) -> bool {
                                int view = run.view_number("main");
                                for (const auto& entry : run.log_since(*since)) {
                                  if (entry.value("view", -1) == view && entry.value("kind", "") == "move_focus") {
                                    return true;
                                  }
                                }
                                return false;
                              }});
}

}  // namespace
