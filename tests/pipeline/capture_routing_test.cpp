/*
 * Drives the capture shortcut through a headless backend and checks the actions it records, the
 * lines printed, the events emitted and the state cells left behind. CaptureTest points the API at
 * a refused address, so background requests end quickly. Each test then captures a selection or
 * presses keys itself, and calls settle before reading any result. Table-driven tests call SetUp
 * again for every row, so each row starts from a fresh application with its own cells.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline/shortcut_handler.hpp"
#include "pipeline_fixture.hpp"

namespace wendra::test {
namespace {

// This line is printed first on every press that counts as the capture shortcut.
const std::string triggered = "Shortcut Cmd/Ctrl + Shift + T Triggered!";

// Notes when the capture waits for the shortcut's keys to be let go, and when keys go out.
class NotingShortcutWait : public platform::HeadlessBackend {
 public:
  // A plain vector without a lock, so it may only be filled from one thread.
  std::vector<std::string> calls;  // keys go out on the test thread only in these tests

 protected:
  // Records the wait instead of waiting, so the tests can see where it falls among the key events.
  void wait_for_shortcut_release_impl() override { calls.push_back("wait"); }
  bool inject_key_impl(const platform::Key& key, platform::KeyDirection direction) override {
    calls.push_back("key");
    // Forwarding to the base class keeps the key in the backend's own action list.
    return HeadlessBackend::inject_key_impl(key, direction);
  }
};

class CaptureTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    set_cell<ApiUrlState>(refused_url());  // workers end at once
  }
  bool preview_visible() { return backend->window("preview")->visible; }
};

TEST_F(CaptureTest, CapturesInOrderAndTrims) {
  // The selection is padded with an ideographic space, a tab and a newline. All are trimmed,
  // leaving 'texto selecionado'.
  capture("  \u3000texto selecionado\t\n", 42);
  ASSERT_TRUE(backend->settle());
  auto actions = backend->actions();
  // Only the first 11 actions are compared, since the refused request may add more after them.
  std::vector<std::string> head(actions.begin(), actions.begin() + 11);
  // The expected order is: print, check that window 42 is in front, press Ctrl, click C, release
  // Ctrl, pause 300 ms, read the clipboard, print the text, then show the preview, focus it and
  // reset the refactor.
  EXPECT_EQ(head, (std::vector<std::string>{"print " + triggered, "foreground? 42", "key control press", "key c click",
                                            "key control release", "sleep 300", "clipboard read",
                                            "print Captured text: 'texto selecionado'", "show preview", "focus preview",
                                            "emit refactor-reset"}));
  EXPECT_EQ(cell_value<ForegroundHwndState>(), 42);
  EXPECT_EQ(cell_value<LastRefactorState>(), (LastRefactor{"texto selecionado", std::nullopt}));
  EXPECT_TRUE(preview_visible());
}

TEST_F(CaptureTest, TheCopyWaitsForTheShortcutKeysToBeLetGo) {
  auto noting = std::make_shared<NotingShortcutWait>();
  start(noting);
  // The URL cell is set again because start created a new application.
  set_cell<ApiUrlState>(refused_url());
  capture("x");
  ASSERT_TRUE(backend->settle());
  // One wait comes before the three key events of the copy: Ctrl press, C click and Ctrl release.
  EXPECT_EQ(noting->calls, (std::vector<std::string>{"wait", "key", "key", "key"}));
  noting->calls.clear();
  // The copy the page asks for sends the same three keys with no wait before them.
  backend->invoke("simulate_copy", Json::object());  // the page's copy does not wait
  EXPECT_EQ(noting->calls, (std::vector<std::string>{"key", "key", "key"}));
}

TEST_F(CaptureTest, MissingCellsFallBackAndTheTextIsRewritten) {
  // This builder has only the shortcut plugin and none of the fixture's cells, so the capture runs
  // on fallback values.
  platform::Builder bare = platform::make_builder();
  platform::add_plugin(bare, platform::Plugin{.name = "global-shortcut", .shortcut_handler = handle_shortcut});
  backend = std::make_shared<platform::HeadlessBackend>();
  ASSERT_TRUE(backend->start(std::move(bare), std::make_shared<const platform::AppContext>(three_windows())).ok());
  capture("/email");
  // Settle gets 40 s because the request now goes to the fallback address, which is not one that
  // refuses.
  ASSERT_TRUE(backend->settle(std::chrono::seconds(40)));
  // With no commands cell, "/email" is treated as text to rewrite, so no "Command match" line is
  // printed.
  EXPECT_EQ(backend->printed(), (std::vector<std::string>{triggered, "Captured text: '/email'"}));
  EXPECT_TRUE(preview_visible());
  // Whatever answers on the development address, the stream starts and ends once.
  auto events = backend->emitted();
  // At least two events: the reset at the start and one final done or error event.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().event, "refactor-reset");
  EXPECT_TRUE(events.back().event == "refactor-done" || events.back().event == "refactor-error");
}

// Each application reaches the desktop through its own handle: the suites run several in one
// process, and a capture of one must copy, read and print in its own.
TEST_F(CaptureTest, TwoApplicationsInOneProcessEachCaptureFromTheirOwnDesktop) {
  auto first = backend;
  start(std::make_shared<platform::HeadlessBackend>());
  set_cell<ApiUrlState>(refused_url());
  auto second = backend;
  first->set_foreground(41);
  first->set_selection("from the first");
  second->set_foreground(42);
  second->set_selection("from the second");
  first->press_shortcut(platform::ShortcutState::pressed, capture_shortcut);
  // Both shortcuts are pressed before either application settles, so the two captures can run at
  // the same time.
  second->press_shortcut(platform::ShortcutState::pressed, capture_shortcut);
  ASSERT_TRUE(first->settle());
  ASSERT_TRUE(second->settle());
  // Each tuple holds an application, its expected text and its foreground window.
  for (const auto& [app, text, window] : {std::tuple{first, "from the first", 41}, {second, "from the second", 42}}) {
    EXPECT_EQ(app->printed(), (std::vector<std::string>{triggered, std::string("Captured text: '") + text + "'"}));
    EXPECT_EQ(platform::copy_out(*platform::lookup_state<LastRefactorState>(app->app()))->text, text);
    EXPECT_EQ(platform::copy_out(*platform::lookup_state<ForegroundHwndState>(app->app())), window);
    auto actions = app->actions();
    // Exactly one Ctrl+C click per backend shows that neither capture copied through the other
    // application's handle.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "key c click"), 1) << text;
  }
}

TEST_F(CaptureTest, ActsOnlyOnAPressOfControlShiftT) {
  backend->set_selection("text");
  backend->set_foreground(42);
  // A release, Ctrl+Alt+T and Ctrl+T without Shift must all be ignored: no actions, and the
  // foreground cell keeps its default 0.
  backend->press_shortcut(platform::ShortcutState::released, capture_shortcut);
  backend->press_shortcut(platform::ShortcutState::pressed,
                          {platform::modifier_control | platform::modifier_alt, platform::KeyCode::KeyT});
  backend->press_shortcut(platform::ShortcutState::pressed, {platform::modifier_control, platform::KeyCode::KeyT});
  ASSERT_TRUE(backend->settle());
  EXPECT_TRUE(backend->actions().empty());
  EXPECT_EQ(cell_value<ForegroundHwndState>(), 0);
}

TEST_F(CaptureTest, AClipboardWithoutTextEndsTheCaptureSilently) {
  set_cell<LastRefactorState>(LastRefactor{"earlier", "org"});
  backend->set_clipboard(std::nullopt);
  backend->set_foreground(7);
  backend->press_shortcut(platform::ShortcutState::pressed, capture_shortcut);
  ASSERT_TRUE(backend->settle());
  // The foreground window is still recorded as 7. After the empty clipboard read, the earlier
  // refactor is kept and the preview stays hidden.
  EXPECT_EQ(backend->printed(), std::vector<std::string>{triggered});
  EXPECT_EQ(backend->actions().back(), "clipboard read");
  EXPECT_EQ(cell_value<ForegroundHwndState>(), 7);
  EXPECT_EQ(cell_value<LastRefactorState>(), (LastRefactor{"earlier", "org"}));
  EXPECT_FALSE(preview_visible());
}

TEST_F(CaptureTest, WithNothingSelectedThePreviousClipboardTextIsCaptured) {
  backend->set_clipboard("already there");
  // No selection is set, so the copy leaves the clipboard alone and the text already there is
  // captured.
  backend->press_shortcut(platform::ShortcutState::pressed, capture_shortcut);
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(cell_value<LastRefactorState>()->text, "already there");
}

TEST_F(CaptureTest, RoutesSlashCommandsAndEverythingElse) {
  struct Row {
    const char* name;
    std::string selection;
    std::vector<Command> commands;
    std::optional<std::string> key;  // the expanded command's lookup key, or a rewrite
    std::string pasted_or_sent;      // the template pasted, or the text sent for rewriting
  };
  const std::vector<Row> rows = {
      {"capitals match", "/Email", {{"c1", "EMAIL", "T-email"}}, "email", "T-email"},
      {"white space around is trimmed", " \t/email\n", {{"c1", "email", "T-email"}}, "email", "T-email"},
      {"a space makes no candidate", "/email more", {{"c1", "email", "T"}}, std::nullopt, "/email more"},
      {"a second slash makes no candidate", "/e/mail", {{"c1", "e/mail", "T"}}, std::nullopt, "/e/mail"},
      {"a tab stays in the key", "/em\tail", {{"c1", "EM\tAIL", "T-tab"}}, "em\tail", "T-tab"},
      {"a tab matches no plain trigger", "/em\tail", {{"c1", "email", "T"}}, std::nullopt, "/em\tail"},
      {"slash alone with an empty trigger", "/", {{"c1", "x", "T-x"}, {"c2", "", "T-empty"}}, "", "T-empty"},
      {"slash alone without one", "/", {{"c1", "x", "T"}}, std::nullopt, "/"},
      {"dotted capital I", "/\u0130D", {{"c1", "i\u0307d", "T-dotted"}}, "i\u0307d", "T-dotted"},
      {"dotted capital I is no plain i", "/\u0130D", {{"c1", "id", "T"}}, std::nullopt, "/\u0130D"},
      {"final sigma",
       "/\u039F\u0394\u039F\u03A3",
       {{"c1", "\u03BF\u03B4\u03BF\u03C2", "T-sigma"}},
       "\u03BF\u03B4\u03BF\u03C2",
       "T-sigma"},
      {"final sigma is not the medial one",
       "/\u039F\u0394\u039F\u03A3",
       {{"c1", "\u03BF\u03B4\u03BF\u03C3", "T"}},
       std::nullopt,
       "/\u039F\u0394\u039F\u03A3"},
      {"the first of two case-equal triggers",
       "/sig",
       {{"c1", "Sig", "T-first"}, {"c2", "SIG", "T-second"}},
       "sig",
       "T-first"},
      {"no matching command", "/Nothing", {{"c1", "email", "T"}}, std::nullopt, "/Nothing"},
      {"no slash", "email", {{"c1", "email", "T"}}, std::nullopt, "email"},
      {"white space only", " \n\t ", {{"c1", "", "T"}}, std::nullopt, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Running SetUp again gives each row a fresh application, with nothing left over from the row
    // before.
    SetUp();
    set_cell<CommandsState>(row.commands);
    capture(row.selection);
    ASSERT_TRUE(backend->settle());
    auto printed = backend->printed();
    auto actions = backend->actions();
    auto did = [&](const std::string& action) {
      return std::find(actions.begin(), actions.end(), action) != actions.end();
    };
    // A match prints three lines, writes the template to the clipboard, stores no refactor and
    // shows no preview. Anything else prints two lines, stores the trimmed text with no
    // organisation and shows the preview.
    if (row.key) {
      ASSERT_EQ(printed.size(), 3u);
      EXPECT_EQ(printed[2], "Command match: /" + *row.key + " -> expanding via API");
      EXPECT_TRUE(did("clipboard write " + row.pasted_or_sent));
      EXPECT_FALSE(cell_value<LastRefactorState>().has_value());
      EXPECT_FALSE(did("show preview"));
    } else {
      ASSERT_EQ(printed.size(), 2u);
      EXPECT_EQ(cell_value<LastRefactorState>(), (LastRefactor{row.pasted_or_sent, std::nullopt}));
      EXPECT_TRUE(preview_visible());
      EXPECT_FALSE(did("clipboard write " + row.pasted_or_sent));
    }
  }
}

TEST_F(CaptureTest, AProgramSlowToCopyIsWaitedForWithinABound) {
  struct Row {
    const char* name;
    std::chrono::milliseconds copy_delay;
    std::string captured;
    bool waited;
  };
  const std::vector<Row> rows = {
      {"a copy within the 300 ms", std::chrono::milliseconds(0), "the selection", false},
      {"a copy after 500 ms", std::chrono::milliseconds(500), "the selection", true},
      {"a copy at the very end of the wait", std::chrono::milliseconds(1000), "the selection", true},
      {"a copy later than the bound", std::chrono::milliseconds(1200), "copied before: a password", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    backend->set_clipboard("copied before: a password");
    backend->set_copy_delay(row.copy_delay);
    capture("the selection");
    ASSERT_TRUE(backend->settle());
    EXPECT_EQ(cell_value<LastRefactorState>()->text, row.captured);
    // actions_from gives the actions from the 300 ms pause onward.
    auto from_pause = actions_from("sleep 300");
    ASSERT_GE(from_pause.size(), 3u);
    if (row.waited) {
      EXPECT_EQ(std::vector<std::string>(from_pause.begin(), from_pause.begin() + 3),
                (std::vector<std::string>{"sleep 300", "clipboard wait 700", "clipboard read"}));
    } else {
      // A copy that is already done means the clipboard is read right after the pause, with no
      // wait between.
      EXPECT_EQ(from_pause[1], "clipboard read");
    }
  }
}

TEST_F(CaptureTest, OurOwnWindowInFrontIsNeverRecordedAsTheTarget) {
  capture("first text", 42);
  ASSERT_TRUE(backend->settle());
  for (const std::string label : {"preview", "main", "status"}) {
    SCOPED_TRACE(label);
    // Captures made while the preview, main or status window is in front leave window 42 as the
    // target.
    capture("again from " + label, backend->window(label)->handle);
    ASSERT_TRUE(backend->settle());
    EXPECT_EQ(cell_value<ForegroundHwndState>(), 42);
    EXPECT_EQ(cell_value<LastRefactorState>()->text, "again from " + label);  // the capture itself goes on
  }
  // Accepting the refactor from the preview brings back window 42, and only that window, once.
  backend->invoke("accept_refactor", {{"text", "result"}, {"originalText", "first text"}}, "preview");
  ASSERT_TRUE(backend->settle());
  std::vector<std::string> restored;
  for (const auto& action : backend->actions()) {
    if (action.rfind("restore ", 0) == 0) restored.push_back(action);
  }
  EXPECT_EQ(restored, std::vector<std::string>{"restore 42"});
  // Once a window of another program is in front, its handle 43 is recorded as the new target.
  capture("another program", 43);
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(cell_value<ForegroundHwndState>(), 43);
}

TEST_F(CaptureTest, ARewriteRemembersTheOrganisationOfTheCapture) {
  // The organisation cell at capture time is stored with the text to rewrite.
  set_cell<OrgState>(OptionalText("org-7"));
  capture("hello");
  ASSERT_TRUE(backend->settle());
  EXPECT_EQ(cell_value<LastRefactorState>(), (LastRefactor{"hello", "org-7"}));
}

}  // namespace
}  // namespace wendra::test
