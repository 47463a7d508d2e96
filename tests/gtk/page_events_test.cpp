// Events to the pages: order, every page, listen and unlisten, page-side emits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/shell.hpp"
#include "tests/gtk/shell_harness.hpp"

namespace wendra::shell_test {

namespace {
// The three windows that every event test subscribes in and checks.
const char* labels[] = {"main", "status", "preview"};

void subscribe_everywhere(const std::string& event) {
  for (const char* label : labels) {
    // Resets the received array for the event on every call and keeps the unlisten function, so a
    // test can stop delivery to one page.
    page_eval(label, "window.__got = window.__got || {}; window.__got[" + Json(event).dump() +
                         "] = []; window.__unlisten = window.__unlisten || {};"
                         "window.__unlisten[" +
                         Json(event).dump() + "] = await window.__WENDRA__.listen(" + Json(event).dump() +
                         ", (payload) => window.__got[" + Json(event).dump() + "].push(payload)); return true;");
  }
}

Json received(const std::string& label, const std::string& event) {
  return page_eval(label, "return window.__got[" + Json(event).dump() + "];");
}

// Polls until the page holds `count` payloads of the event (bounded).
Json wait_for(const std::string& label, const std::string& event, std::size_t count) {
  Json got;
  for (int round = 0; round < 200; ++round) {
    got = received(label, event);
    if (got.is_array() && got.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return got;
}
}  // namespace

TEST(PageEvents, ThousandEventsFromAWorkerArriveEverywhereInOrder) {
  subscribe_everywhere("burst");
  platform::AppHandle app = shell().app();
  // Emits from a thread that is not the main thread, through the app handle. Each emit must report
  // success, and the order must match the index order exactly.
  std::thread worker([app] {
    for (int index = 0; index < 1000; ++index)
      EXPECT_TRUE(platform::emit_to_all_pages(app, "burst", Json{{"n", index}}));
  });
  worker.join();
  Json expected = Json::array();
  for (int index = 0; index < 1000; ++index) expected.push_back(Json{{"n", index}});
  for (const char* label : labels) {
    SCOPED_TRACE(label);
    EXPECT_EQ(wait_for(label, "burst", 1000), expected);
  }
}

TEST(PageEvents, UnlistenStopsDeliveryAndOtherEventsStayApart) {
  subscribe_everywhere("first");
  subscribe_everywhere("second");
  // Only status stops listening for "first". main keeps both listeners.
  page_eval("status", "await window.__unlisten['first'](); return true;");
  // All three emits run in one main-thread task. "unheard" has no listener anywhere and must not
  // disturb the others.
  on_main([] {
    shell().emit_to_all_pages("first", "one");
    shell().emit_to_all_pages("second", Json{{"text", "ação"}});
    shell().emit_to_all_pages("unheard", 1);
  });
  EXPECT_EQ(wait_for("main", "second", 1), Json::array({Json{{"text", "ação"}}}));
  EXPECT_EQ(wait_for("main", "first", 1), Json::array({"one"}));
  EXPECT_EQ(wait_for("status", "second", 1), Json::array({Json{{"text", "ação"}}}));
  // By now "second", which was emitted after "first", has reached status, so an empty array here
  // means "first" was not delivered.
  EXPECT_EQ(received("status", "first"), Json::array());
}

TEST(PageEvents, PagesEmitToAllOrToOneWindow) {
  subscribe_everywhere("from-page");
  // An emit to all reaches the emitting page, preview, too.
  EXPECT_TRUE(invoke_from("preview", "plugin:event|emit", {{"event", "from-page"}, {"payload", 1}})["ok"].get<bool>());
  // The target form {"kind":"WebviewWindow","label":"status"} sends the payload only to status.
  EXPECT_TRUE(
      invoke_from(
          "preview", "plugin:event|emit_to",
          {{"target", {{"kind", "WebviewWindow"}, {"label", "status"}}}, {"event", "from-page"}, {"payload", 2}})["ok"]
          .get<bool>());
  // status receives both payloads, 1 then 2. main receives only the broadcast.
  EXPECT_EQ(wait_for("status", "from-page", 2), Json::array({1, 2}));
  EXPECT_EQ(wait_for("main", "from-page", 1), Json::array({1}));
  // Read without waiting: status already received 2, so preview would have received it by now if
  // emit_to had leaked.
  EXPECT_EQ(received("preview", "from-page"), Json::array({1}));
}

}  // namespace wendra::shell_test
