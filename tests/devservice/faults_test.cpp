// Every fault switch, set through the control endpoint.
#include <thread>

#include "service_fixture.hpp"

namespace devservice_test {
namespace {

// An org_beta rewrite whose clean stream is the first chunk plus four more, a fixed baseline
// against which each fault's change shows.
const std::string kRewriteBody = R"({"orgId":"org_beta","text":"oi vc"})";
// "oi vc" in Loja Beta's voice: "Olá " "você.\n\n" "Atenciosamente, " "Loja " "Beta"
const std::string kFirst = "data: {\"chunk\":\"Olá \"}";

// The token is taken before any fault is set, so sign-in itself is never disturbed.
class FaultsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    token = sign_in();
  }
  // Posts the fixed rewrite body with the session token.
  httplib::Result rewrite() { return post("/api/refactor", token, kRewriteBody); }
  std::string token;
};

// Each case sets its switches and compares the exact stream bytes. Events are separated by a blank
// line.
TEST_F(FaultsTest, StreamShapes) {
  struct Case {
    json faults;
    std::string body;
  };
  // The four chunks after kFirst, with newlines escaped as they appear inside the JSON string.
  const std::string rest =
      "data: {\"chunk\":\"você.\\n\\n\"}\n\ndata: {\"chunk\":\"Atenciosamente, \"}\n\n"
      "data: {\"chunk\":\"Loja \"}\n\ndata: {\"chunk\":\"Beta\"}\n\n";
  // With no faults the stream is the baseline. errorLine ends the stream after the first chunk
  // with an error event and no done. invalidUtf8 adds a raw two-byte chunk after the first. crlf
  // uses CRLF line ends. noSpace drops the space after "data:". longStreamChunks appends numbered
  // chunks before done. longLineBytes, repeated longLineCount times, inserts filler chunks after
  // the first.
  const std::vector<Case> cases = {
      {json::object(), kFirst + "\n\n" + rest + "data: {\"done\":true}\n\n"},
      {{{"errorLine", "Limite de uso atingido."}}, kFirst + "\n\ndata: {\"error\":\"Limite de uso atingido.\"}\n\n"},
      {{{"invalidUtf8", true}}, kFirst + "\n\ndata: {\"chunk\":\"\xff\xfe\"}\n\n" + rest + "data: {\"done\":true}\n\n"},
      {{{"crlf", true}},
       "data: {\"chunk\":\"Olá \"}\r\n\r\ndata: {\"chunk\":\"você.\\n\\n\"}\r\n\r\n"
       "data: {\"chunk\":\"Atenciosamente, \"}\r\n\r\ndata: {\"chunk\":\"Loja \"}\r\n\r\n"
       "data: {\"chunk\":\"Beta\"}\r\n\r\ndata: {\"done\":true}\r\n\r\n"},
      {{{"noSpace", true}},
       "data:{\"chunk\":\"Olá \"}\n\ndata:{\"chunk\":\"você.\\n\\n\"}\n\ndata:{\"chunk\":\"Atenciosamente, \"}\n\n"
       "data:{\"chunk\":\"Loja \"}\n\ndata:{\"chunk\":\"Beta\"}\n\ndata:{\"done\":true}\n\n"},
      {{{"longStreamChunks", 3}},
       kFirst + "\n\n" + rest + "data: {\"chunk\":\" 1\"}\n\ndata: {\"chunk\":\" 2\"}\n\ndata: {\"chunk\":\" 3\"}\n\n" +
           "data: {\"done\":true}\n\n"},
      {{{"longLineBytes", 20000}},
       kFirst + "\n\ndata: {\"chunk\":\"" + std::string(20000, 'a') + "\"}\n\n" + rest + "data: {\"done\":true}\n\n"},
      {{{"longLineBytes", 3}, {"longLineCount", 3}},
       kFirst + "\n\n" + "data: {\"chunk\":\"aaa\"}\n\n" + "data: {\"chunk\":\"aaa\"}\n\n" +
           "data: {\"chunk\":\"aaa\"}\n\n" + rest + "data: {\"done\":true}\n\n"},
  };
  // set_faults replaces the whole set, as the later paths-free errorStatus case shows, so each
  // case sees only its own switches. The status stays 200 even with an error line.
  for (const Case& c : cases) {
    set_faults(c.faults);
    auto res = rewrite();
    ASSERT_TRUE(res) << c.faults;
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, c.body) << c.faults;
  }
}

// The numbered chunks count up to the value given, and the last one is followed directly by done.
TEST_F(FaultsTest, VeryLongStream) {
  set_faults({{"longStreamChunks", 20000}});
  auto res = rewrite();
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("data: {\"chunk\":\" 20000\"}\n\ndata: {\"done\":true}\n\n"), std::string::npos);
}

// paths match by prefix: /api/commands/ covers the use endpoint, and that endpoint fails even
// without a token. /api/session is left alone.
TEST_F(FaultsTest, ErrorStatusWithJsonBodyOnMatchingPathsOnly) {
  set_faults({{"errorStatus", 503}, {"paths", {"/api/refactor", "/api/commands/"}}});
  auto res = rewrite();
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(body_json(res), (json{{"message", "Falha simulada."}}));
  EXPECT_EQ(client().Post("/api/commands/cmd_1/use", "{}", "application/json")->status, 503);
  EXPECT_EQ(get("/api/session", token)->status, 200);  // not a matching path

  // Without paths the status applies to every path, and errorBody replaces the default message
  // body.
  set_faults({{"errorStatus", 500}, {"errorBody", {{"error", "x"}}}});
  auto custom = get("/api/session", token);
  EXPECT_EQ(custom->status, 500);
  EXPECT_EQ(body_json(custom), (json{{"error", "x"}}));
  // The control endpoint itself is never disturbed.
  EXPECT_EQ(client().Get("/__control/faults")->status, 200);
}

// The head is held for 20 s while the client gives up after 300 ms with a read error. Other paths
// still answer during the stall, and clearing the faults brings the rewrite back.
TEST_F(FaultsTest, StallBeforeTheHeadHoldsTheAnswer) {
  set_faults({{"stallHeadMs", 20000}, {"paths", {"/api/refactor"}}});
  auto cli = client();
  cli.set_read_timeout(0, 300 * 1000);
  auto res = cli.Post("/api/refactor", bearer(token), kRewriteBody, "application/json");
  EXPECT_FALSE(res);
  EXPECT_EQ(res.error(), httplib::Error::Read);
  EXPECT_EQ(get("/api/session", token)->status, 200);
  set_faults(json::object());
  EXPECT_EQ(rewrite()->status, 200);
}

// A stall after the first line, or a long pause between lines: the first
// line arrives, then the client's read gives up.
TEST_F(FaultsTest, PausesInTheStreamComeAfterTheFirstLine) {
  // Both switches let the first chunk through before a 20 s pause. The client reads with a 500 ms
  // timeout, so the request fails having received exactly kFirst and its blank line.
  for (const json& faults : {json{{"stallMidStreamMs", 20000}}, json{{"streamDelayMs", 20000}}}) {
    set_faults(faults);
    auto cli = client();
    cli.set_read_timeout(0, 500 * 1000);
    std::string received;
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/refactor";
    req.headers = bearer(token);
    req.set_header("Content-Type", "application/json");
    req.body = kRewriteBody;
    // The receiver keeps bytes as they arrive, so what came before the timeout survives even
    // though send reports failure.
    req.content_receiver = [&](const char* data, size_t len, uint64_t, uint64_t) {
      received.append(data, len);
      return true;
    };
    auto res = cli.send(req);
    EXPECT_FALSE(res) << faults;
    EXPECT_EQ(received, kFirst + "\n\n") << faults;
  }
}

// With refuse set, connecting fails outright with a connection error instead of hanging.
TEST_F(FaultsTest, RefuseStopsListeningUntilCleared) {
  set_faults({{"refuse", true}});
  auto refused = client().Get("/");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::Connection);

  set_faults(json::object());
  // Listening starts again on the same port; allow it a moment.
  httplib::Result res = client().Get("/");
  // Polls up to 100 times at 10 ms intervals, about one second, for the listener to come back.
  for (int i = 0; i < 100 && !res; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res = client().Get("/");
  }
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// running.reset() stops the fixture's service so that it can be restarted with refuse already set.
// The control port still answers and reports the switch as on.
TEST_F(FaultsTest, RefuseFromTheStart) {
  running.reset();
  devservice::Faults faults;
  faults.refuse = true;
  start(faults);
  auto refused = client().Get("/");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::Connection);
  auto state = control_client().Get("/__control/faults");
  ASSERT_TRUE(state);
  EXPECT_EQ(body_json(state).at("refuse"), true);
}

// Unknown keys, wrong types, a non-error status, a negative duration, a non-object and broken JSON
// are each refused with 400, and they leave every switch at its default. DELETE clears switches
// that were set.
TEST_F(FaultsTest, ControlRefusesUnknownOrIllTypedSwitches) {
  for (const char* body :
       {R"({"nope":true})", R"({"crlf":"yes"})", R"({"errorStatus":200})", R"({"stallHeadMs":-1})", R"([1])", "{"}) {
    auto res = control_client().Post("/__control/faults", body, "application/json");
    EXPECT_EQ(res->status, 400) << body;
  }
  EXPECT_EQ(body_json(control_client().Get("/__control/faults")), devservice::faults_to_json({}));
  set_faults({{"crlf", true}});
  EXPECT_EQ(control_client().Delete("/__control/faults")->status, 200);
  EXPECT_EQ(body_json(control_client().Get("/__control/faults")).at("crlf"), false);
}

}  // namespace
}  // namespace devservice_test
