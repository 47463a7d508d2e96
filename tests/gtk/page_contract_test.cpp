// The page contract against the GTK shell with the real web views: each case of the shared table
// in a process of its own, started with the table's start link on its command line.
#include <gtest/gtest.h>
#include <glib.h>
#include <httplib.h>

#include <sys/wait.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/gtk/shell_harness.hpp"
#include "tests/page_contract/contract_cases.hpp"

namespace wendra::shell_test {

namespace {

using page_contract::ContractCase;

// The three windows the shell opens. Steps and barriers run over these labels.
const char* const labels[] = {"main", "status", "preview"};
// The event used as a barrier by settle(). Every window listens for it before any step runs.
const char* const barrier_event = "contract-barrier";
const char* const local_page = "wendra-app://localhost/index.html";

// A page server on the loopback address for the duration of a case.
struct LoopbackPages {
  // Serves a single HTML document at /page on a free loopback port. The server stops and its
  // thread is joined when the object goes out of scope.
  httplib::Server server;
  int port = 0;
  std::thread serving;
  explicit LoopbackPages(const std::string& html) {
    server.Get("/page", [html](const httplib::Request&, httplib::Response& response) {
      response.set_content(html, "text/html");
    });
    // Each connection serves one request and then closes.
    server.set_keep_alive_max_count(1);
    port = server.bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { server.listen_after_bind(); });
  }
  ~LoopbackPages() {
    server.stop();
    serving.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port) + "/page"; }
};

// The call a page would make, as script text: window.__WENDRA__.invoke(command, args).
std::string call_text(const Json& call) {
  // Example: {"command":"record_call","args":{"text":"hi"}} becomes
  // window.__WENDRA__.invoke("record_call", {"text":"hi"}). When "args" is missing, {} is used.
  return "window.__WENDRA__.invoke(" + Json(call.at("command")).dump() + ", " +
         call.value("args", Json::object()).dump() + ")";
}

void listen(const std::string& label, const std::string& event) {
  std::string name = Json(event).dump();
  // Payloads for the event are appended to window.__contract[event]. An existing array is kept, so
  // earlier payloads survive a second listen. The script returns true only after listen() has
  // resolved.
  Json done = page_eval(label, "window.__contract = window.__contract || {}; window.__contract[" + name +
                                   "] = window.__contract[" + name + "] || []; await window.__WENDRA__.listen(" + name +
                                   ", (payload) => window.__contract[" + name + "].push(payload)); return true;");
  ASSERT_EQ(done, Json(true)) << label << " could not listen for " << event;
}

Json received(const std::string& label, const std::string& event) {
  // An event with nothing received, or never listened for, reads as an empty array.
  return page_eval(label, "return (window.__contract || {})[" + Json(event).dump() + "] || [];");
}

// Everything the shell sent the page before now has arrived once a marker event sent now has.
void settle(const std::string& label) {
  // The counter is shared across all cases in the process, so each call gets a marker not used
  // before, and a marker from an earlier settle cannot satisfy this one.
  static int round = 0;
  int marker = ++round;
  // The marker goes to every page, but only the given window is checked.
  on_main([marker] { shell().emit_to_all_pages(barrier_event, marker); });
  // Polls for up to 400 × 25 ms, about 10 s. This needs a barrier listener on the window, which
  // Holds sets up and attempt_from_remote sets up again.
  for (int attempt = 0; attempt < 400; ++attempt) {
    Json got = received(label, barrier_event);
    if (got.is_array() && std::find(got.begin(), got.end(), Json(marker)) != got.end()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ADD_FAILURE() << "the marker event never reached " << label;
}

void load_and_wait(const std::string& label, const std::string& url) {
  int before = loads_of(label);
  on_main([&] { shell().load_url(label, url); });
  ASSERT_TRUE(wait_for_load(label, before)) << url;
}

// A frame of another origin inside the window's local page tries the call every way it can: its
// own bridge (if any) and the one of the page above.
void attempt_from_frame(const std::string& label, const Json& call) {
  // The frame tries the call twice. call_text(call).substr(7) drops the leading "window." (7
  // characters), so the second try reads window.top.__WENDRA__.invoke(...). Each result is a
  // string: the resolved value, or "refused: " followed by the error message.
  LoopbackPages pages(std::string("<!doctype html><title>frame</title><script>(async () => {"
                                  "const attempt = async (f) => { try { return String(await f()); } catch (e) { "
                                  "return 'refused: ' + e.message; } };"
                                  "const outcome = [await attempt(() => ") +
                      call_text(call) + "), await attempt(() => window.top." + call_text(call).substr(7) +
                      ")];"
                      "parent.postMessage({frameOutcome: outcome}, '*'); })();</script>");
  // The page waits for the frame to post its outcome, then removes the first iframe in the
  // document.
  Json outcome = page_eval(label, R"JS(
    const outcome = await new Promise((resolve) => {
      window.addEventListener('message', (event) => {
        if (event.data && event.data.frameOutcome) resolve(event.data.frameOutcome);
      });
      const frame = document.createElement('iframe');
      frame.src = )JS" + Json(pages.address()).dump() +
                                      R"JS(;
      document.body.appendChild(frame);
    });
    document.querySelector('iframe').remove();
    return outcome;)JS");
  // Only the shape of the outcome is checked here. Whether the call took effect is judged by the
  // caller through was_carried_out.
  ASSERT_TRUE(outcome.is_array()) << outcome;
}

// The window shows a page of another origin, which tries the call, and then its local page again.
void attempt_from_remote(const std::string& label, const Json& call) {
  LoopbackPages pages("<!doctype html><title>remote</title><p>remote page</p>");
  load_and_wait(label, pages.address());
  // What the call returns or throws is ignored. Only its effect is checked later.
  page_eval(label, "try { return String(await " + call_text(call) + "); } catch (e) { return String(e); }");
  // Loading the local page again replaces the page's script state, so the barrier listener is
  // registered again for later settle() calls.
  load_and_wait(label, local_page);
  listen(label, barrier_event);
}

bool was_carried_out(const Json& call) {
  // A call counts as carried out when an opened URL equals its "url" argument, or when a recorded
  // own call has exactly the same arguments.
  Json args = call.value("args", Json::object());
  for (const auto& opened : opened_urls()) {
    if (args.value("url", "") == opened) return true;
  }
  for (const auto& own : own_calls()) {
    if (own["args"] == args) return true;
  }
  return false;
}

void invoke(const Json& step) {
  const Json& call = step.at("invoke");
  std::string label = call.at("window");
  std::string from = call.value("from", "page");
  // Steps with "carried_out" are judged by their effect. When "from" is neither "frame" nor
  // "remote", no attempt runs at all and only the effect is checked.
  if (step.contains("carried_out")) {
    if (from == "frame") attempt_from_frame(label, call);
    else if (from == "remote") attempt_from_remote(label, call);
    // Settling first lets anything the attempt triggered in the shell arrive before the records
    // are read.
    settle(label);
    EXPECT_EQ(was_carried_out(call), step["carried_out"].get<bool>()) << call;
    return;
  }
  std::string command = call.at("command");
  Json args = call.value("args", Json::object());
  if (step.contains("until")) {
    Json outcome;
    // Retries every 25 ms, up to about 10 s, until the call succeeds with the expected value.
    for (int attempt = 0; attempt < 400; ++attempt) {
      outcome = invoke_from(label, command, args);
      if (outcome.value("ok", false) && outcome["value"] == step["until"]) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ADD_FAILURE() << call << " never answered " << step["until"] << "; last: " << outcome;
    return;
  }
  Json outcome = invoke_from(label, command, args);
  if (step.contains("value")) {
    EXPECT_TRUE(outcome.value("ok", false)) << call << ": " << outcome;
    EXPECT_EQ(outcome.value("value", Json()), step["value"]) << call;
  } else {
    // Any other step must carry a "refused" text, which has to appear inside the error message.
    std::string refusal = step.at("refused");
    EXPECT_FALSE(outcome.value("ok", true)) << call << ": " << outcome;
    EXPECT_NE(outcome.value("error", "").find(refusal), std::string::npos) << call << ": " << outcome;
  }
}

// Reads the running executable's path from /proc, so the second start runs this same test binary.
std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Another start of a program with the same identity, as a user's second click or a browser's
// hand-back would start it.
void second_start(const Json& start) {
  // The flag file's name includes this process's id. The child's deep-link mode writes this file
  // once its own main page is listening, so the file existing means the second start opened
  // windows.
  std::string flag = std::string(g_get_tmp_dir()) + "/contract-second-" + std::to_string(getpid());
  // The coreutils "timeout" wrapper, found through the search path, ends the child after 60 s if
  // it hangs.
  std::vector<std::string> args = {"timeout", "60", self_path(), "--child", "deep-link", flag};
  if (start.contains("link")) args.push_back(start["link"]);
  std::vector<gchar*> argv;
  // The vector is filled with pointers into the strings held in args, so args must stay alive and
  // unchanged until g_spawn_sync returns.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                          &status, &error);
  EXPECT_TRUE(ran) << (error ? error->message : "");
  g_clear_error(&error);
  // The second start has to exit normally with code 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start ended with " << status;
  EXPECT_FALSE(std::filesystem::exists(flag)) << "the second start opened windows of its own";
  // Removed either way, so a later second start in the same process does not find a stale file.
  std::filesystem::remove(flag);
}

void run_step(const Json& step) {
  std::string kind = page_contract::step_kind(step);
  SCOPED_TRACE(step.dump());
  if (kind == "listen") {
    listen(step["listen"].at("window"), step["listen"].at("event"));
  } else if (kind == "emit") {
    Json emit = step["emit"];
    on_main([emit] { shell().emit_to_all_pages(emit.at("event").get<std::string>(), emit.value("payload", Json())); });
  } else if (kind == "events") {
    std::string label = step["events"].at("window");
    settle(label);
    EXPECT_EQ(received(label, step["events"].at("event")), step["events"].at("payloads"));
  } else if (kind == "invoke") {
    invoke(step);
  } else if (kind == "second_start") {
    second_start(step["second_start"]);
  } else if (kind == "hide") {
    std::string label = step["hide"].at("window");
    on_main([label] { shell().hide_window(label); });
  } else if (kind == "opened") {
    // Every window is settled first, so opener calls still in flight are counted. The list is then
    // compared exactly, in order.
    for (const char* label : labels) settle(label);
    std::vector<std::string> want = step["opened"];
    EXPECT_EQ(opened_urls(), want);
  } else {
    ADD_FAILURE() << "unknown step";
  }
}

class PageContract : public ::testing::TestWithParam<ContractCase> {};

TEST_P(PageContract, Holds) {
  forget_opened_urls();
  // Barrier listeners go on every window before any step, which lets settle() work from the first
  // step.
  for (const char* label : labels) listen(label, barrier_event);
  for (const auto& step : GetParam().steps) {
    run_step(step);
    // Later steps depend on earlier ones, so a fatal failure, including an ASSERT inside a helper,
    // ends the case.
    if (HasFatalFailure()) return;
  }
}

// The test name of each case comes from page_contract::case_name.
INSTANTIATE_TEST_SUITE_P(GtkShell, PageContract, ::testing::ValuesIn(page_contract::contract_cases()),
                         [](const auto& info) { return page_contract::case_name(info.param); });

}  // namespace

}  // namespace wendra::shell_test
