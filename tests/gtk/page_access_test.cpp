// Which calls a page gets through: grants by window, own commands, remote pages.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "app/access_policy.hpp"
#include "tests/gtk/shell_harness.hpp"

namespace wendra::shell_test {

namespace {
bool refused_as_not_allowed(const Json& outcome) {
  return outcome.value("ok", true) == false && outcome.value("isError", false) &&
         outcome.value("error", "").find("not allowed") != std::string::npos;
}
}  // namespace

TEST(PageAccess, StatusGetsQueriesButNoWindowRequests) {
  EXPECT_EQ(invoke_from("status", "plugin:window|title")["value"], "Wendra Status");
  for (const char* key : {"plugin:window|show", "plugin:window|set_focus", "plugin:window|start_dragging",
                          "plugin:clipboard-manager|read_text", "plugin:global-shortcut|register",
                          "plugin:updater|check"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(refused_as_not_allowed(invoke_from("status", key))) << invoke_from("status", key);
  }
  EXPECT_FALSE(invoke_from("status", "plugin:window|is_visible")["value"].get<bool>()) << "show was not carried out";
  EXPECT_TRUE(invoke_from("preview", "plugin:window|internal_toggle_maximize")["ok"].get<bool>());
}

TEST(PageAccess, MainMayShowAndFocusItself) {
  EXPECT_TRUE(invoke_from("main", "plugin:window|show", {{"label", "main"}})["ok"].get<bool>());
  EXPECT_TRUE(invoke_from("main", "plugin:window|set_focus", {{"label", "main"}})["ok"].get<bool>());
  EXPECT_TRUE(refused_as_not_allowed(invoke_from("preview", "plugin:window|show", {{"label", "preview"}})));
}

TEST(PageAccess, OwnCommandsGoToTheHandlerFromEveryWindow) {
  for (const char* label : {"main", "status", "preview"}) {
    Json outcome = invoke_from(label, "record_call", {{"text", "hello"}});
    ASSERT_TRUE(outcome["ok"].get<bool>()) << outcome;
    EXPECT_EQ(outcome["value"], (Json{{"name", "record_call"}, {"args", {{"text", "hello"}}}, {"window", label}}));
  }
  Json unknown = invoke_from("status", "no_such_command");
  EXPECT_EQ(unknown["error"], "Command no_such_command not found");
  EXPECT_TRUE(unknown["isError"].get<bool>());
}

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
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  int before = loads_of("preview");
  on_main([&] { shell().load_url("preview", "http://127.0.0.1:" + std::to_string(port) + "/"); });
  ASSERT_TRUE(wait_for_load("preview", before));
  EXPECT_EQ(page_eval("preview", "return location.origin;"), "http://127.0.0.1:" + std::to_string(port));

  auto policy = build_page_access_policy();
  std::vector<std::string> keys;
  for (const auto& [key, grants] : policy.allowed) keys.push_back(key);
  for (const auto& [key, grants] : policy.extra_allowed) keys.push_back(key);
  ASSERT_EQ(keys.size(), 93u);
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(refused_as_not_allowed(invoke_from("preview", key, {{"url", "https://example.com/"}})));
  }
  std::size_t calls_before = own_calls().size();
  EXPECT_TRUE(refused_as_not_allowed(invoke_from("preview", "record_call")));
  EXPECT_EQ(own_calls().size(), calls_before);
  EXPECT_TRUE(opened_urls().empty());

  before = loads_of("preview");
  on_main([&] { shell().load_url("preview", "wendra-app://localhost/index.html"); });
  ASSERT_TRUE(wait_for_load("preview", before));
  EXPECT_EQ(invoke_from("preview", "plugin:window|title")["value"], "Wendra Preview");
  server.stop();
  serving.join();
}

}  // namespace wendra::shell_test
