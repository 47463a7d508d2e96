/*
 * Exercises the preview window's commands. accept_refactor writes the text to the clipboard, hides
 * the preview and answers at once; it then posts the pair to /api/history, and only after that
 * answer or failure pastes into the stored foreground window. retry_refactor reruns the stored
 * capture, and discard_refactor hides the preview. ReviewTest::accept invokes the command as the
 * preview window, and wait_for_requests drains tasks until the server has seen enough requests.
 */
#include <string>
#include <vector>

#include "pipeline_fixture.hpp"

namespace wendra::test {
namespace {

// An accept's paste begins with a 150 ms pause; the clipboard write happened earlier, before the
// preview was hidden.
const std::vector<std::string> paste_into_42 = {"sleep 150",         "restore 42",  "set_foreground 42",  "sleep 100",
                                                "key control press", "key v click", "key control release"};

class ReviewTest : public PipelineTest {
 protected:
  platform::CommandOutcome accept(const std::string& text, const std::string& original) {
    return backend->invoke("accept_refactor", {{"text", text}, {"originalText", original}}, "preview");
  }
  void wait_for_requests(const ScriptedServer& server, std::size_t count) {
    ASSERT_TRUE(drain_until([&] { return server.requests().size() >= count; }));
  }
};

TEST_F(ReviewTest, AcceptWritesHidesReportsThenPastes) {
  // The history request is held, then answered with status 500; the paste still follows, and
  // nothing is printed for it.
  ScriptedServer server({read_request(), hold(), send_bytes(json_answer("{\"ok\":true}", 500))});
  set_cell<ApiUrlState>(server.url(""));
  set_cell<OrgState>(OptionalText("org-1"));
  set_cell<TokenState>(OptionalText("tok"));
  set_cell<ForegroundHwndState>(platform::WindowHandle{42});
  // Discarding while the preview is hidden must not fail, and leaves nothing to compare against.
  backend->invoke("discard_refactor", Json::object());  // nothing to hide yet
  backend->show_window("preview");

  auto outcome = accept("Texto final \u00E9", "texto");
  ASSERT_TRUE(outcome.ok);
  // The command returns null before the history request is answered, so the preview is not blocked
  // by the network.
  EXPECT_TRUE(outcome.value.is_null());
  // Answered: the clipboard holds the text and the preview is hidden already.
  EXPECT_EQ(actions_from("clipboard write Texto final \u00E9"),
            (std::vector<std::string>{"clipboard write Texto final \u00E9", "hide preview"}));
  EXPECT_FALSE(backend->window("preview")->visible);

  wait_for_requests(server, 1);
  // While the history request is held, no paste has started, so the paste waits on the history
  // answer.
  EXPECT_TRUE(actions_from("sleep 150").empty()) << "no paste before the history is answered";
  const std::string request = server.requests()[0];
  EXPECT_EQ(request_line(request), "POST /api/history HTTP/1.1");
  EXPECT_EQ(body_of(request),
            "{\"orgId\":\"org-1\",\"originalText\":\"texto\",\"refactoredText\":\"Texto final \u00E9\","
            "\"type\":\"refactor\"}");
  EXPECT_TRUE(has_header(request, "Authorization: Bearer tok"));

  server.release();
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(actions_from("sleep 150"), paste_into_42);
  EXPECT_TRUE(backend->printed().empty());
}

TEST_F(ReviewTest, AcceptWithoutATargetWindowPastesNothing) {
  ScriptedServer server({read_request(), send_bytes(json_answer("{}"))});
  set_cell<ApiUrlState>(server.url(""));
  // No ForegroundHwndState is set, so the paste stops after the 150 ms pause; the body has no
  // orgId, and the request has no Authorization header.
  accept("b", "a");
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(actions_from("sleep 150"), std::vector<std::string>{"sleep 150"});
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(body_of(server.requests()[0]), "{\"originalText\":\"a\",\"refactoredText\":\"b\",\"type\":\"refactor\"}");
  EXPECT_EQ(server.requests()[0].find("Authorization"), std::string::npos);
}

TEST_F(ReviewTest, AcceptWithTheServiceDownStillPastesAfterTheFailureLine) {
  set_cell<ApiUrlState>(refused_url());
  set_cell<ForegroundHwndState>(platform::WindowHandle{42});
  accept("b", "a");
  ASSERT_TRUE(backend->settle());
  auto after = actions_from("sleep 150");
  EXPECT_EQ(after, paste_into_42);
  auto all = backend->actions();
  auto failure = std::find_if(all.begin(), all.end(), [](const std::string& action) {
    return action.rfind("print [accept_refactor] Failed to save history: ", 0) == 0;
  });
  ASSERT_NE(failure, all.end());
  // The failure line must be printed before the paste begins, so the history attempt finishes
  // first even when it fails.
  EXPECT_LT(failure - all.begin(), std::find(all.begin(), all.end(), "sleep 150") - all.begin());
}

TEST_F(ReviewTest, RetryWithNothingStoredDoesNothing) {
  // With no stored capture, retry returns successfully but records no action and emits no event.
  auto outcome = backend->invoke("retry_refactor", Json::object(), "preview");
  ASSERT_TRUE(outcome.ok);
  ASSERT_TRUE(backend->settle());
  EXPECT_TRUE(backend->actions().empty());
  EXPECT_TRUE(backend->emitted().empty());
}

TEST_F(ReviewTest, RetrySendsTheCapturedOrganisationWithTheCurrentTokenAndAddress) {
  ScriptedServer old_address({read_request(), send_bytes(streamed_head() + "data: {\"chunk\":\"1\"}\n")});
  ScriptedServer server({read_request(), send_bytes(streamed_head() + "data: {\"chunk\":\"2\"}\n")});
  set_cell<ApiUrlState>(old_address.url(""));
  set_cell<OrgState>(OptionalText("org-a"));
  set_cell<TokenState>(OptionalText("old"));
  capture("the text");
  ASSERT_TRUE(backend->settle());

  set_cell<ApiUrlState>(server.url(""));
  set_cell<OrgState>(OptionalText("org-b"));
  set_cell<TokenState>(OptionalText("new"));
  // Discard hides the preview but keeps LastRefactorState, so the text and org-a captured earlier
  // remain available to retry.
  backend->invoke("discard_refactor", Json::object(), "preview");
  EXPECT_EQ(cell_value<LastRefactorState>(), (LastRefactor{"the text", "org-a"}));
  backend->invoke("retry_refactor", Json::object(), "preview");
  // Two retries send two requests, each using the stored organisation with the current address and
  // token.
  backend->invoke("retry_refactor", Json::object(), "preview");
  EXPECT_TRUE(backend->window("preview")->visible);
  ASSERT_TRUE(backend->settle());

  ASSERT_EQ(server.requests().size(), 2u);
  for (const auto& request : server.requests()) {
    EXPECT_EQ(body_of(request), "{\"orgId\":\"org-a\",\"text\":\"the text\"}");
    EXPECT_TRUE(has_header(request, "Authorization: Bearer new"));
  }
  auto events = events_json(backend->emitted());
  // The second server sends no done line, so each retry ends as done with the text "2" when its
  // body closes.
  EXPECT_EQ(std::count(events.begin(), events.end(),
                       Json::array({"refactor-done", Json{{"original", "the text"}, {"refactored", "2"}}})),
            2);
}

}  // namespace
}  // namespace wendra::test
