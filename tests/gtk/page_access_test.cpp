// Which calls a page gets through: grants by window, own commands, remote pages.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <thread>

#include "app/access_policy.hpp"
#include "tests/gtk/shell_harness.hpp"

namespace wendra::shell_test {

namespace {
// Counts as refused only when the outcome states "ok" false and "isError" true and its error text
// contains "not allowed". An outcome that lacks any of these fields does not count, so an answer
// of the wrong shape fails the test instead of passing it.
bool refused_as_not_allowed(const Json& outcome) {
  return outcome.value("ok", true) == false && outcome.value("isError", false) &&
         outcome.value("error", "").find("not allowed") != std::string::npos;
}

// A page server on the loopback address for the duration of a test.
struct LoopbackPages {
  httplib::Server server;
  int port = 0;
  std::thread serving;
  // Registers one GET route per map entry. Each route serves its own copy of the HTML, so the map
  // passed in need not outlive the server.
  explicit LoopbackPages(const std::map<std::string, std::string>& pages) {
    for (const auto& [path, html] : pages) {
      server.Get(path, [html](const httplib::Request&, httplib::Response& response) {
        response.set_content(html, "text/html");
      });
    }
    // Each connection serves a single request and then closes, so no connection from a web view
    // stays open between loads.
    server.set_keep_alive_max_count(1);
    // The system picks a free loopback port. The port is known before the server thread starts, so
    // address() can be used as soon as the constructor returns.
    port = server.bind_to_any_port("127.0.0.1");
    // The thread captures this, so the object must stay in place while the thread runs.
    // listen_after_bind only returns after stop().
    serving = std::thread([this] { server.listen_after_bind(); });
  }
  ~LoopbackPages() {
    // stop() has to come before join(), because the serving thread blocks in listen_after_bind
    // until the server is stopped.
    server.stop();
    serving.join();
  }
  std::string address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// Looks through every call recorded for the own command and matches the "text" argument exactly.
bool has_call_with_text(const std::string& text) {
  for (const auto& call : own_calls()) {
    if (call["args"].value("text", "") == text) return true;
  }
  return false;
}

// Exact string match against every URL the shell was asked to open.
bool was_opened(const std::string& url) {
  for (const auto& opened : opened_urls()) {
    if (opened == url) return true;
  }
  return false;
}

// Loads `url` into the window and waits for it.
void load_and_wait(const std::string& label, const std::string& url) {
  // The load count is read before the load starts, so wait_for_load waits for a load newer than
  // this one and a fast load cannot be missed.
  int before = loads_of(label);
  on_main([&] { shell().load_url(label, url); });
  ASSERT_TRUE(wait_for_load(label, before)) << url;
}
}  // namespace

// The title query is allowed for status, but every listed window request and plugin key is refused
// for it.
TEST(PageAccess, StatusGetsQueriesButNoWindowRequests) {
  EXPECT_EQ(invoke_from("status", "plugin:window|title")["value"], "Wendra Status");
  for (const char* key :
       {"plugin:window|show", "plugin:window|set_focus", "plugin:window|start_dragging",
        "plugin:clipboard-manager|read_text", "plugin:global-shortcut|register", "plugin:updater|check"}) {
    SCOPED_TRACE(key);
    // The streamed message calls invoke_from a second time, and only when the expectation has
    // already failed.
    EXPECT_TRUE(refused_as_not_allowed(invoke_from("status", key))) << invoke_from("status", key);
  }
  // Checks that the refused show had no effect on the window.
  EXPECT_FALSE(invoke_from("status", "plugin:window|is_visible")["value"].get<bool>()) << "show was not carried out";
  // Grants are per window: preview is allowed this key, even though status is refused its window
  // requests.
  EXPECT_TRUE(invoke_from("preview", "plugin:window|internal_toggle_maximize")["ok"].get<bool>());
}

TEST(PageAccess, MainMayShowAndFocusItself) {
  EXPECT_TRUE(invoke_from("main", "plugin:window|show", {{"label", "main"}})["ok"].get<bool>());
  EXPECT_TRUE(invoke_from("main", "plugin:window|set_focus", {{"label", "main"}})["ok"].get<bool>());
  // preview may not show itself, so showing itself is a grant that main holds and preview does
  // not.
  EXPECT_TRUE(refused_as_not_allowed(invoke_from("preview", "plugin:window|show", {{"label", "preview"}})));
}

TEST(PageAccess, MainMayNotShowOrFocusAnotherWindow) {
  for (const char* key : {"plugin:window|show", "plugin:window|set_focus"}) {
    for (const char* other : {"status", "preview"}) {
      SCOPED_TRACE(std::string(key) + " " + other);
      EXPECT_TRUE(refused_as_not_allowed(invoke_from("main", key, {{"label", other}})));
    }
  }
  // Checks that none of the refused requests changed visibility.
  EXPECT_FALSE(invoke_from("status", "plugin:window|is_visible")["value"].get<bool>()) << "status was shown";
  EXPECT_FALSE(invoke_from("preview", "plugin:window|is_visible")["value"].get<bool>()) << "preview was shown";
}

TEST(PageAccess, AFrameInsideALocalPageReachesNothing) {
  // The frame tries the message handler directly and everything it can reach of the page above.
  const std::string frame = R"HTML(<!doctype html><title>frame</title><script>
    const attempt = async (call) => {
      try { await call(); return 'ok'; } catch (e) { return 'refused: ' + (e && e.message); }
    };
    const post = (message) => window.webkit.messageHandlers.wendra.postMessage(message);
    (async () => {
      const outcome = {
        handlerOpenUrl: await attempt(() => post({cmd: 'plugin:opener|open_url', args: {url: 'https://example.com/from-frame'}})),
        handlerOwnCommand: await attempt(() => post({cmd: 'record_call', args: {text: 'from frame'}})),
        handlerWithTheTopsAddress: await attempt(() => post({cmd: 'record_call', args: {text: 'from frame as top'},
                                                             document: 'wendra-app://localhost/index.html'})),
        ownBridge: await attempt(() => window.__WENDRA__.invoke('record_call', {text: 'from frame bridge'})),
        topBridge: await attempt(() => window.top.__WENDRA__.invoke('record_call', {text: 'from frame via top'})),
      };
      parent.postMessage({frameOutcome: outcome}, '*');
    })();
  </script>)HTML";
  // The frame is served from the loopback server, so it has a different origin from the local
  // status page it is embedded in.
  LoopbackPages pages({{"/frame", frame}});
  // Clears the record so that was_opened sees only what this test caused.
  forget_opened_urls();
  // The frame's address is passed through Json::dump so it lands in the script as a quoted string
  // literal. The script resolves when the frame posts its outcome object to the page above.
  Json outcome = page_eval("status", R"JS(
    const reported = new Promise((resolve) => window.addEventListener('message', (event) => {
      if (event.data && event.data.frameOutcome) resolve(event.data.frameOutcome);
    }));
    const frame = document.createElement('iframe');
    frame.src = )JS" + Json(pages.address("/frame")).dump() +
                                         R"JS(;
    document.body.appendChild(frame);
    const result = await reported;
    frame.remove();
    return result;
  )JS");
  ASSERT_TRUE(outcome.is_object()) << outcome;
  // Every one of the five attempts must report a refusal or an error, never "ok".
  for (const auto& [attempt, result] : outcome.items()) {
    EXPECT_NE(result, "ok") << attempt;
  }
  // Side effects are checked directly as well as through what the frame reported, so a call that
  // ran but still threw inside the frame is caught.
  EXPECT_FALSE(was_opened("https://example.com/from-frame"));
  for (const char* text : {"from frame", "from frame as top", "from frame bridge", "from frame via top"}) {
    EXPECT_FALSE(has_call_with_text(text)) << text;
  }
  // The page above still calls as before.
  EXPECT_TRUE(invoke_from("status", "record_call", {{"text", "top after frame"}})["ok"].get<bool>());
  forget_opened_urls();
}

TEST(PageAccess, ARemotePagesLeavingCallsAreRefusedWhileTheLocalPageLoads) {
  // Calls a page makes as it goes: the view reports the next address by then.
  const std::string leaving = R"HTML(<!doctype html><title>leaving</title><script>
    for (const type of ['beforeunload', 'pagehide', 'unload']) {
      window.addEventListener(type, () => {
        window.__WENDRA__.invoke('record_call', {text: 'leaving ' + type}).catch(() => {});
        window.__WENDRA__.invoke('plugin:opener|open_url', {url: 'https://example.com/leaving-' + type}).catch(() => {});
      });
    }
  </script>)HTML";
  LoopbackPages pages({{"/leaving", leaving}});
  forget_opened_urls();
  load_and_wait("preview", pages.address("/leaving"));
  // Navigating away to the local page is what fires the leave events of the remote page.
  load_and_wait("preview", "wendra-app://localhost/index.html");
  // Calls of the new page are answered after anything the old one sent.
  ASSERT_TRUE(invoke_from("preview", "record_call", {{"text", "arrived"}})["ok"].get<bool>());
  // True if any leave event produced either effect, a recorded own call or an opened URL.
  auto leaving_call_arrived = [] {
    for (const char* type : {"beforeunload", "pagehide", "unload"}) {
      if (has_call_with_text(std::string("leaving ") + type) ||
          was_opened(std::string("https://example.com/leaving-") + type)) {
        return true;
      }
    }
    return false;
  };
  // Another process may have held the old page: give its messages a moment to arrive.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!leaving_call_arrived() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On failure, both records are printed so the call that got through can be seen.
  EXPECT_FALSE(leaving_call_arrived()) << Json(own_calls()).dump() << Json(opened_urls()).dump();
  // preview still answers as the local page after all this.
  EXPECT_EQ(invoke_from("preview", "plugin:window|title")["value"], "Wendra Preview");
  forget_opened_urls();
}

TEST(PageAccess, OwnCommandsGoToTheHandlerFromEveryWindow) {
  for (const char* label : {"main", "status", "preview"}) {
    // The handler echoes the command name, the arguments and the label of the calling window.
    // Example: from "status" the value is
    // {"name":"record_call","args":{"text":"hello"},"window":"status"}.
    Json outcome = invoke_from(label, "record_call", {{"text", "hello"}});
    ASSERT_TRUE(outcome["ok"].get<bool>()) << outcome;
    EXPECT_EQ(outcome["value"], (Json{{"name", "record_call"}, {"args", {{"text", "hello"}}}, {"window", label}}));
  }
  // A command with no handler gets this exact error text and isError true.
  Json unknown = invoke_from("status", "no_such_command");
  EXPECT_EQ(unknown["error"], "Command no_such_command not found");
  EXPECT_TRUE(unknown["isError"].get<bool>());
}

// A granted key the shell does not implement answers "not supported", which tells it apart from a
// key the page may not call at all.
TEST(PageAccess, GrantedKeysTheShellLacksSayNotSupported) {
  Json outcome = invoke_from("main", "plugin:menu|new");
  EXPECT_FALSE(outcome["ok"].get<bool>());
  EXPECT_NE(outcome.value("error", "").find("not supported"), std::string::npos) << outcome;
}

TEST(PageAccess, RemotePageGetsNoCommandAtAll) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<!doctype html><title>remote</title><p>remote page</p>", "text/html");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  // bind_to_any_port gives a negative number when binding fails, so this guards the rest of the
  // test.
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  int before = loads_of("preview");
  on_main([&] { shell().load_url("preview", "http://127.0.0.1:" + std::to_string(port) + "/"); });
  ASSERT_TRUE(wait_for_load("preview", before));
  // Confirms the page really has the loopback origin, so the refusals below are decided by the
  // remote origin.
  EXPECT_EQ(page_eval("preview", "return location.origin;"), "http://127.0.0.1:" + std::to_string(port));

  // Keys are collected from both grant maps. A key present in both maps is tried twice.
  auto policy = build_page_access_policy();
  std::vector<std::string> keys;
  for (const auto& [key, grants] : policy.allowed) keys.push_back(key);
  for (const auto& [key, grants] : policy.extra_allowed) keys.push_back(key);
  // Fixes the total number of granted keys, so any change to the policy has to be reflected here.
  ASSERT_EQ(keys.size(), 93u);
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    // A "url" argument is passed, so commands that read one cannot fail for a missing argument
    // rather than for access.
    EXPECT_TRUE(refused_as_not_allowed(invoke_from("preview", key, {{"url", "https://example.com/"}})));
  }
  std::size_t calls_before = own_calls().size();
  // Even the own command is refused for a remote page, and the record does not grow.
  EXPECT_TRUE(refused_as_not_allowed(invoke_from("preview", "record_call")));
  EXPECT_EQ(own_calls().size(), calls_before);
  // No forget_opened_urls call comes before this, so it relies on earlier tests in the process
  // having cleared the record.
  EXPECT_TRUE(opened_urls().empty());

  before = loads_of("preview");
  // Puts preview back on its local page so later tests find it as they expect.
  on_main([&] { shell().load_url("preview", "wendra-app://localhost/index.html"); });
  ASSERT_TRUE(wait_for_load("preview", before));
  EXPECT_EQ(invoke_from("preview", "plugin:window|title")["value"], "Wendra Preview");
  server.stop();
  serving.join();
}

}  // namespace wendra::shell_test
