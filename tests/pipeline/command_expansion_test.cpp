/*
 * Drives a captured slash command through the whole application on the headless backend and checks
 * its results. The command's use endpoint gets a POST, and its string `text` answer is used; on
 * any failure the local template is used instead. That text is either written to the clipboard and
 * pasted into the window that was in front, or, when it holds `{name}` placeholders, sent to the
 * main window as a fill-variables event. ExpansionTest::expand sets the address and a one-command
 * list, then captures; pasted builds the exact action tail the backend records for a paste.
 */
#include <string>
#include <vector>

#include "pipeline_fixture.hpp"

namespace wendra::test {
namespace {

using namespace std::chrono_literals;

// Fixture that adds a one-command expansion and the expected paste actions to the shared pipeline
// setup.
class ExpansionTest : public PipelineTest {
 protected:
  // Captures "/pedido" with window 42 in front; the command's template is `template_text`.
  void expand(const std::string& api_url, const std::string& template_text = "T-local",
              const std::string& id = "cmd-1") {
    // Both cells are written before the shortcut press so the expansion sees this address and
    // exactly one command; "/pedido" is expected to select it although its name is written
    // "Pedido".
    set_cell<ApiUrlState>(api_url);
    set_cell<CommandsState>(std::vector<Command>{{id, "Pedido", template_text}});
    capture("/pedido");
  }
  // The paste road for `text` into window 42, from the clipboard write on.
  static std::vector<std::string> pasted(const std::string& text, platform::WindowHandle window = 42) {
    // The window handle appears twice in the tail, for example pasted("late", 77) gives "restore
    // 77" and "set_foreground 77" between the two 100 ms sleeps.
    auto id = std::to_string(window);
    return {"clipboard write " + text, "sleep 100",   "restore " + id,      "set_foreground " + id, "sleep 100",
            "key control press",       "key v click", "key control release"};
  }
};

// Only a string `text` member of one well-formed JSON object counts, whatever the HTTP status: a
// 500 answer carrying "S-500" is still pasted, while every other shape falls back to the template
// "T-local".
TEST_F(ExpansionTest, SettlesOnTheServiceTextOrTheTemplate) {
  using namespace std::string_literals;
  // A text of exactly max_json_body_bytes plus the surrounding JSON puts the body past the bound,
  // so it must be rejected rather than truncated.
  const std::string too_long(platform::max_json_body_bytes, 'x');
  struct Row {
    const char* name;
    std::vector<ScriptStep> answer;  // empty: no server (connection refused)
    std::string expanded;
  };
  // The last three rows show that an empty string and braces with no name inside are taken as they
  // are, and pasted rather than turned into variables.
  const std::vector<Row> rows = {
      {"the service's text", {send_bytes(json_answer("{\"text\":\"S-remote\",\"id\":1}"))}, "S-remote"},
      {"connection refused", {}, "T-local"},
      {"no head within the bound", {hold()}, "T-local"},
      {"not JSON", {send_bytes(json_answer("<html>erro</html>", 502))}, "T-local"},
      {"empty body", {send_bytes(json_answer(""))}, "T-local"},
      {"text after the value", {send_bytes(json_answer("{\"text\":\"S\"} x"))}, "T-local"},
      {"not an object", {send_bytes(json_answer("[\"S\"]"))}, "T-local"},
      {"no text", {send_bytes(json_answer("{\"error\":\"not found\"}", 404))}, "T-local"},
      {"text null", {send_bytes(json_answer("{\"text\":null}"))}, "T-local"},
      {"text a number", {send_bytes(json_answer("{\"text\":5}"))}, "T-local"},
      {"text an object", {send_bytes(json_answer("{\"text\":{\"a\":\"b\"}}"))}, "T-local"},
      {"body cut short",
       {send_bytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"text\":\"S\"}"), close_connection()},
       "T-local"},
      {"text after a NUL byte", {send_bytes(json_answer("{\"text\":\"S\"}\0{\"text\":\"Z\"}"s))}, "T-local"},
      {"a NUL byte after the value", {send_bytes(json_answer("{\"text\":\"S\"}\0"s))}, "T-local"},
      {"a byte-order mark before the value", {send_bytes(json_answer("\xEF\xBB\xBF{\"text\":\"S\"}"))}, "T-local"},
      {"a body past the bound", {send_bytes(json_answer("{\"text\":\"" + too_long + "\"}"))}, "T-local"},
      {"error status with a string text", {send_bytes(json_answer("{\"text\":\"S-500\"}", 500))}, "S-500"},
      {"empty text", {send_bytes(json_answer("{\"text\":\"\"}"))}, ""},
      {"braces without a name", {send_bytes(json_answer("{\"text\":\"a {} b\"}"))}, "a {} b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // SetUp runs again per row so each row starts from a fresh application with its own cells and
    // recorded actions.
    SetUp();
    // The script first reads the request, so the answer steps are only sent once the POST has
    // arrived.
    std::vector<ScriptStep> script = {read_request()};
    script.insert(script.end(), row.answer.begin(), row.answer.end());
    ScriptedServer server(script);
    // A row without answer steps points at refused_url, an unused loopback port, so the connection
    // is refused rather than held.
    expand(row.answer.empty() ? refused_url() : server.url(""));
    ASSERT_TRUE(backend->settle());
    // actions_from returns nothing when no matching clipboard write exists, so a missing paste
    // shows as a mismatch against the full expected tail.
    EXPECT_EQ(actions_from("clipboard write " + row.expanded), pasted(row.expanded));
    EXPECT_EQ(backend->printed().size(), 3u);  // nothing beyond the capture's own lines
    // No row's result holds a named placeholder, so no fill-variables event should go out.
    EXPECT_TRUE(backend->emitted().empty());
  }
}

TEST_F(ExpansionTest, AnAddressThatDoesNotParseFallsBackToTheTemplate) {
  // The space in the host makes the address fail to parse; the expansion must still fall back to
  // the template instead of stopping.
  expand("http://bad host:1");
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(actions_from("clipboard write T-local"), pasted("T-local"));
}

TEST_F(ExpansionTest, PlaceholdersOfTheServiceTextGoToThePage) {
  // "{nome}" appears twice, yet the expected variables list it once, in order of first appearance:
  // ["nome", "pedido"].
  const std::string text = "Ol\u00E1 {nome}, o pedido {pedido} de {nome}";
  ScriptedServer server({read_request(), send_bytes(json_answer(Json{{"text", text}}.dump()))});
  // The clipboard is preset so the later count can confirm that a placeholder result never touches
  // the clipboard or the target window.
  backend->set_clipboard("before");
  // The local template "local {other}" must not leak into the payload, because the service
  // answered with its own text.
  expand(server.url(""), "local {other}");
  ASSERT_TRUE(backend->settle());
  auto tail = actions_from("show main");
  EXPECT_EQ(tail, (std::vector<std::string>{"show main", "focus main", "emit fill-variables"}));
  ASSERT_EQ(backend->emitted().size(), 1u);
  EXPECT_EQ(backend->emitted()[0].event, "fill-variables");
  EXPECT_EQ(backend->emitted()[0].payload, (Json{{"template", text}, {"variables", Json::array({"nome", "pedido"})}}));
  // The serialized payload keeps the accented character as raw UTF-8 and orders "template" before
  // "variables".
  EXPECT_EQ(to_json_text(backend->emitted()[0].payload),
            "{\"template\":\"Ol\u00E1 {nome}, o pedido {pedido} de {nome}\",\"variables\":[\"nome\",\"pedido\"]}");
  auto all = backend->actions();
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& a) { return a.rfind("clipboard write", 0) == 0; }), 0);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& a) { return a.rfind("restore", 0) == 0; }), 0);
}

// A plain-text capture first opens the rewrite preview; with the address refused it stays visible,
// which sets up the hide-before-show order checked below.
TEST_F(ExpansionTest, APreviewLeftOpenIsHiddenBeforeMainComesForwardForTheDialog) {
  set_cell<ApiUrlState>(refused_url());
  capture("um texto para reescrever");
  ASSERT_TRUE(backend->settle());
  ASSERT_TRUE(backend->window("preview")->visible);
  // With the service refused, the template "Caro {nome}" is used, and its placeholder sends it to
  // the dialog instead of pasting it.
  expand(refused_url(), "Caro {nome}");
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(actions_from("hide preview"),
            (std::vector<std::string>{"hide preview", "show main", "focus main", "emit fill-variables"}));
  EXPECT_FALSE(backend->window("preview")->visible);
  EXPECT_TRUE(backend->window("main")->visible);
  EXPECT_TRUE(backend->window("main")->focused);
}

TEST_F(ExpansionTest, WithoutMainTheEventStillGoesOut) {
  // With the main window closed, there is nothing to show or focus, yet the fill-variables event
  // must still be emitted.
  backend->close_window("main");
  expand(refused_url(), "Caro {nome}");
  ASSERT_TRUE(backend->settle());
  ASSERT_EQ(backend->emitted().size(), 1u);
  EXPECT_EQ(backend->emitted()[0].payload["variables"], Json::array({"nome"}));
}

TEST_F(ExpansionTest, TheRequestOnTheWire) {
  ScriptedServer server({read_request(), send_bytes(json_answer("{\"text\":\"ok\"}"))});
  // A token is set but neither request may carry an Authorization header, as the loop below
  // checks.
  set_cell<TokenState>(OptionalText("secret"));
  // The id is percent-encoded as one segment: space becomes %20, "/" becomes %2F, "é" becomes its
  // UTF-8 bytes %C3%A9 and "." becomes %2E, while "~", "_" and "-" stay.
  expand(server.url(""), "T", "id with/slash \u00E9~._-");
  ASSERT_TRUE(backend->settle());
  // The user id is set only after the first expansion, so the first body is "{}" and the second
  // carries {"userId":"user-1"}.
  set_cell<UserIdState>(OptionalText("user-1"));
  // A base address ending in "/" is joined as it is, which yields the "//api" seen in the second
  // request line.
  expand(server.url("/"), "T", "c2");
  ASSERT_TRUE(backend->settle());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(request_line(requests[0]), "POST /api/commands/id%20with%2Fslash%20%C3%A9~%2E_-/use HTTP/1.1");
  EXPECT_EQ(body_of(requests[0]), "{}");
  EXPECT_EQ(request_line(requests[1]), "POST //api/commands/c2/use HTTP/1.1");
  EXPECT_EQ(body_of(requests[1]), "{\"userId\":\"user-1\"}");
  for (const auto& request : requests) {
    EXPECT_EQ(request.find("Authorization"), std::string::npos);
    EXPECT_TRUE(has_header(request, "Content-Type: application/json"));
  }
}

// Dots, slashes, query and fragment marks, "%" and backslashes are all encoded. As a result,
// "%2E%2E" becomes "%252E%252E" and never decodes to "..", and an empty id leaves an empty
// segment.
TEST_F(ExpansionTest, TheIdIsAlwaysExactlyOnePathSegment) {
  struct Row {
    std::string id;
    std::string path;
  };
  const std::vector<Row> rows = {
      {".", "/api/commands/%2E/use"},
      {"..", "/api/commands/%2E%2E/use"},
      {"../..", "/api/commands/%2E%2E%2F%2E%2E/use"},
      {"a/../b", "/api/commands/a%2F%2E%2E%2Fb/use"},
      {"v1.2", "/api/commands/v1%2E2/use"},
      {"a?b=1#c", "/api/commands/a%3Fb%3D1%23c/use"},
      {"50%", "/api/commands/50%25/use"},
      {"%2E%2E", "/api/commands/%252E%252E/use"},
      {"a;b\\c", "/api/commands/a%3Bb%5Cc/use"},
      {"", "/api/commands//use"},
  };
  // One server serves every row; the count of recorded requests grows by one per row, which the
  // loop asserts before reading the newest one.
  ScriptedServer server({read_request(), send_bytes(json_answer("{\"text\":\"ok\"}"))});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    expand(server.url(""), "T", rows[i].id);
    ASSERT_TRUE(backend->settle());
    ASSERT_EQ(server.requests().size(), i + 1);
    EXPECT_EQ(request_line(server.requests()[i]), "POST " + rows[i].path + " HTTP/1.1");
  }
}

TEST_F(ExpansionTest, TheTargetWindowIsReadAfterTheAnswer) {
  // hold() stalls after the request is read, so the answer can be released after the foreground
  // cell has been changed.
  ScriptedServer server({read_request(), hold(), send_bytes(json_answer("{\"text\":\"late\"}"))});
  expand(server.url(""));
  ASSERT_TRUE(drain_until([&] { return server.requests().size() == 1; }));
  // Writing 77 while the answer is pending shows that the paste target is taken when the answer
  // arrives, not at capture time.
  set_cell<ForegroundHwndState>(platform::WindowHandle{77});  // a later capture elsewhere
  server.release();
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(actions_from("clipboard write late"), pasted("late", 77));
}

TEST_F(ExpansionTest, TargetWindowZeroLeavesTheTextOnTheClipboard) {
  set_cell<ApiUrlState>(refused_url());
  set_cell<CommandsState>(std::vector<Command>{{"c", "x", "plain"}});
  // A foreground handle of 0 stops the paste after the clipboard write and its 100 ms sleep, with
  // no restore or key presses.
  capture("/x", 0);
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(actions_from("clipboard write plain"), (std::vector<std::string>{"clipboard write plain", "sleep 100"}));
}

}  // namespace
}  // namespace wendra::test
