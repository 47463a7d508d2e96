// The page's bridge over web messages, run in Node with a stand-in for window.chrome.webview:
// calls go out as messages, answers settle them once, events reach the listeners in order, and a
// frame or a page without the channel gets no working bridge.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/json.hpp"
#include "platform/page/page_scripts.hpp"

namespace wendra::platform {

namespace {

// A window for the script: `top` says whether it is the top frame; posted messages are recorded and
// deliver() hands a message to the bridge as the view would.
constexpr const char* window_prelude = R"JS(
const posted = [];
const channelListeners = [];
globalThis.window = globalThis;
window.top = process.env.FRAME === '1' ? {} : window;
window.addEventListener = () => {};
if (process.env.NO_CHANNEL !== '1') {
  window.chrome = { webview: {
    postMessage: (message) => posted.push(JSON.parse(JSON.stringify(message))),
    addEventListener: (type, listener) => { if (type === 'message') channelListeners.push(listener); },
  } };
}
const deliver = (data) => channelListeners.forEach((listener) => listener({ data }));
)JS";

// The test of the page: prints one JSON line of what it saw.
constexpr const char* page_test = R"JS(
(async () => {
  const seen = {};
  const bridge = window.__WENDRA__;
  seen.label = bridge ? bridge.label : null;
  if (!bridge) { console.log(JSON.stringify(seen)); return; }
  if (process.env.NO_CHANNEL === '1') {
    seen.refusal = await bridge.invoke('sync_token', {}).then(() => 'resolved', (e) => e.message);
    console.log(JSON.stringify(seen));
    return;
  }
  const first = bridge.invoke('sync_token', { token: 't' });
  const second = bridge.invoke('plugin:window|show');
  seen.posted = posted.slice();
  deliver({ kind: 'answer', id: 99, ok: true, value: 'stray' });
  deliver({ kind: 'answer', id: posted[1].id, ok: false, error: 'plugin:window|show not allowed' });
  deliver({ kind: 'answer', id: posted[0].id, ok: true, value: null });
  deliver({ kind: 'answer', id: posted[0].id, ok: true, value: 'again' });
  seen.first = await first;
  seen.second = await second.then(() => 'resolved', (e) => e instanceof Error ? e.message : 'not an Error');
  const chunks = [];
  const subscribed = bridge.listen('refactor-chunk', (payload) => chunks.push(payload));
  // Events sent before the subscription's answer arrives are heard too.
  deliver({ kind: 'event', event: 'refactor-chunk', payload: 'a' });
  deliver({ kind: 'answer', id: posted[2].id, ok: true, value: 7 });
  const unlisten = await subscribed;
  deliver({ kind: 'event', event: 'refactor-done', payload: 'other' });
  deliver({ kind: 'event', event: 'refactor-chunk', payload: 'ab' });
  unlisten();
  deliver({ kind: 'event', event: 'refactor-chunk', payload: 'after' });
  seen.chunks = chunks;
  seen.listen = posted[2];
  seen.unlisten = posted[3];
  seen.unserialisable = await bridge.invoke('x', { big: 1n }).then(() => 'resolved', (e) => e instanceof Error);
  console.log(JSON.stringify(seen));
})().catch((e) => console.log(JSON.stringify({ failed: String(e) })));
)JS";

// Runs the bridge of window `label` and the page's test in Node under the given environment.
Json run_in_node(const std::string& environment = "") {
  auto file = std::filesystem::temp_directory_path() / ("wendra-bridge-" + std::to_string(getpid()) + ".js");
  {
    std::ofstream script(file);
    script << window_prelude << web_message_bridge_script("preview") << page_test;
  }
  std::string command = environment + " node " + file.string() + " 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    pclose(pipe);
  }
  std::filesystem::remove(file);
  auto parsed = parse_json(output);
  EXPECT_TRUE(parsed) << output;
  return parsed.value_or(Json());
}

TEST(WebMessageBridge, CallsAnswersAndEvents) {
  Json seen = run_in_node();
  EXPECT_EQ(seen["label"], "preview");
  EXPECT_EQ(seen["posted"], Json::parse(R"([{"id":1,"cmd":"sync_token","args":{"token":"t"}},
                                             {"id":2,"cmd":"plugin:window|show","args":{}}])"));
  EXPECT_TRUE(seen["first"].is_null()) << seen;
  EXPECT_EQ(seen["second"], "plugin:window|show not allowed");
  EXPECT_EQ(seen["chunks"], Json::array({"a", "ab"}));
  EXPECT_EQ(
      seen["listen"],
      Json::parse(R"({"id":3,"cmd":"plugin:event|listen","args":{"event":"refactor-chunk","target":{"kind":"Any"}}})"));
  EXPECT_EQ(seen["unlisten"],
            Json::parse(R"({"id":4,"cmd":"plugin:event|unlisten","args":{"event":"refactor-chunk","eventId":7}})"));
  EXPECT_EQ(seen["unserialisable"], true);
}

TEST(WebMessageBridge, NothingInAFrame) { EXPECT_TRUE(run_in_node("FRAME=1")["label"].is_null()); }

TEST(WebMessageBridge, WithoutTheChannelACallFails) {
  Json seen = run_in_node("NO_CHANNEL=1");
  EXPECT_EQ(seen["label"], "preview");
  EXPECT_EQ(seen["refusal"], "no native bridge") << seen;
}

}  // namespace

}  // namespace wendra::platform
