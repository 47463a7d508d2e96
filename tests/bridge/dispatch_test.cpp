/*
 * Exercises the page command handler through a headless program. invoke sends a command name with
 * JSON arguments and returns an outcome holding ok, error text and value. The tests pin the exact
 * refusal texts for unknown names, bad arguments and unregistered state. They also check that
 * refused calls change no cell and print nothing, what the sync commands store and print, and that
 * a cell already holds its new value when the reply fires. The fixture gives each test a fresh
 * program and settles it afterwards, while the last two tests build bare backends by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "../app/headless_program.hpp"
#include "app/page_commands.hpp"
#include "platform/shell.hpp"
#include "state/state_cells.hpp"

namespace wendra {
namespace {

class Dispatch : public ::testing::Test {
 protected:
  // A fresh program per test means cell values and printed lines never carry over between tests.
  void SetUp() override { backend = testing::start_headless_program(); }
  void TearDown() override { backend->settle(); }

  // Looks up the registered state cell of type Cell in the running app. copy_out then reads its
  // current value.
  template <class Cell>
  auto cell() {
    return platform::lookup_state<Cell>(backend->app());
  }

  platform::CommandOutcome call(const std::string& name, const Json& args) { return backend->invoke(name, args); }

  std::shared_ptr<platform::HeadlessBackend> backend;
};

TEST_F(Dispatch, UnknownNamesAreNotFound) {
  // Names match exactly, so a case change, a trailing space, a prefix, a suffix and the empty name
  // are all unknown.
  for (const char* name : {"Sync_org", "sync_org ", "SYNC_TOKEN", "sync", "", "plugin_sync_org", "greet2"}) {
    auto outcome = call(name, Json::object());
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.error, std::string("Command ") + name + " not found");
  }
}

struct RefusalCase {
  const char* command;
  const char* args;
  const char* refusal;
};

TEST_F(Dispatch, RefusalFramesNameKeyCommandAndReason) {
  // Each text reads "invalid args `<key>` for command `<name>`: <reason>". The reason is either a
  // missing-key message or the reader's own type error. Array args like "[]" count as missing the
  // key. For accept_refactor, `text` is checked even when `originalText` is present.
  const RefusalCase cases[] = {
      {"sync_org", R"({"orgId":"o1"})",
       "invalid args `orgName` for command `sync_org`: command sync_org missing required key orgName"},
      // Two missing: the first in the command's order is named.
      {"sync_org", "{}", "invalid args `orgId` for command `sync_org`: command sync_org missing required key orgId"},
      {"sync_token", "[]",
       "invalid args `token` for command `sync_token`: command sync_token missing required key token"},
      {"sync_user", R"({"userId":42})",
       "invalid args `userId` for command `sync_user`: invalid type: integer `42`, expected a string"},
      {"sync_token", R"({"token":null})",
       "invalid args `token` for command `sync_token`: invalid type: null, expected a string"},
      {"set_api_url", R"({"url":["x"]})",
       "invalid args `url` for command `set_api_url`: invalid type: sequence, expected a string"},
      {"greet", R"({"name":{}})", "invalid args `name` for command `greet`: invalid type: map, expected a string"},
      {"sync_commands", R"({"commands":{}})",
       "invalid args `commands` for command `sync_commands`: invalid type: map, expected a sequence"},
      {"sync_commands", R"({"commands":[["1","a","x"],{"trigger":"b","template":"y"}]})",
       "invalid args `commands` for command `sync_commands`: missing field `id`"},
      {"accept_refactor", R"({"originalText":"a"})",
       "invalid args `text` for command `accept_refactor`: command accept_refactor missing required key text"},
      {"accept_refactor", R"({"text":"a","originalText":false})",
       "invalid args `originalText` for command `accept_refactor`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& c : cases) {
    auto outcome = call(c.command, Json::parse(c.args));
    EXPECT_FALSE(outcome.ok) << c.command << " " << c.args;
    EXPECT_EQ(outcome.error, c.refusal);
  }
  // Nothing ran: no console line, no cell changed, no window touched.
  EXPECT_TRUE(backend->printed().empty());
  // OrgState starts with no value, so still having none shows that no sync_org ran.
  EXPECT_FALSE(copy_out(*cell<OrgState>()).has_value());
  EXPECT_FALSE(backend->window("preview")->visible);
}

TEST_F(Dispatch, RefusedCommandListLeavesTheOldOne) {
  ASSERT_TRUE(call("sync_commands", Json::parse(R"({"commands":[["1","email","Oi {nome}"]]})")).ok);
  // The second list's second entry has only two fields, so the whole list is refused. The cell
  // keeps the first list, and only the accepted call printed a line.
  auto refused = call("sync_commands", Json::parse(R"({"commands":[["2","a","b"],["3","c"]]})"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(copy_out(*cell<CommandsState>()), (std::vector<Command>{{"1", "email", "Oi {nome}"}}));
  EXPECT_EQ(backend->printed(), std::vector<std::string>{"Synced 1 commands"});

  // An empty list is accepted, replaces the stored one and prints a count of 0.
  ASSERT_TRUE(call("sync_commands", Json::parse(R"({"commands":[]})")).ok);
  EXPECT_TRUE(copy_out(*cell<CommandsState>()).empty());
  EXPECT_EQ(backend->printed().back(), "Synced 0 commands");
}

TEST_F(Dispatch, SyncCommandsStoreValuesAndWriteTheirLines) {
  auto ok = [&](const char* name, const char* args) {
    auto outcome = call(name, Json::parse(args));
    EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    EXPECT_TRUE(outcome.value.is_null());
  };
  // An empty orgId is stored as an empty string, not as no value, and the extra key is ignored.
  // The printed line gives the name and then the id in parentheses, here "Acme ()".
  ok("sync_org", R"({"orgId":"","orgName":"Acme","extra":1})");
  EXPECT_EQ(copy_out(*cell<OrgState>()), std::optional<std::string>(""));
  ok("sync_user", R"({"userId":"u-1"})");
  EXPECT_EQ(copy_out(*cell<UserIdState>()), std::optional<std::string>("u-1"));
  ok("sync_token", R"({"token":"secret-token","state":"ignored"})");
  EXPECT_EQ(copy_out(*cell<TokenState>()), std::optional<std::string>("secret-token"));
  // A blank token is stored as given, while the empty token next clears the cell to no value.
  ok("sync_token", R"({"token":" "})");
  EXPECT_EQ(copy_out(*cell<TokenState>()), std::optional<std::string>(" "));
  ok("sync_token", R"({"token":""})");
  EXPECT_FALSE(copy_out(*cell<TokenState>()).has_value());
  ok("set_api_url", R"({"url":"https://api.example.com/"})");
  EXPECT_EQ(copy_out(*cell<ApiUrlState>()), "https://api.example.com/");

  // Every token push prints the same fixed line. The loop below then checks that no printed line
  // contains the token value.
  EXPECT_EQ(backend->printed(),
            (std::vector<std::string>{"Synced org: Acme ()", "Synced user: u-1", "Token synced", "Token synced",
                                      "Token synced", "API URL set to: https://api.example.com/"}));
  for (const auto& line : backend->printed()) EXPECT_EQ(line.find("secret-token"), std::string::npos);
}

// Sign-out pushes an empty token, organisation and command list: the token and the commands are
// gone, and the organisation is the empty one, never the previous account's.
TEST_F(Dispatch, EmptyPushesClearTheSession) {
  for (const char* args : {R"({"orgId":"o-1","orgName":"Acme"})", R"({"orgId":"","orgName":""})"}) {
    ASSERT_TRUE(call("sync_org", Json::parse(args)).ok);
  }
  ASSERT_TRUE(call("sync_token", Json::parse(R"({"token":"t-1"})")).ok);
  ASSERT_TRUE(call("sync_token", Json::parse(R"({"token":""})")).ok);
  ASSERT_TRUE(call("sync_commands", Json::parse(R"({"commands":[["1","a","b"]]})")).ok);
  ASSERT_TRUE(call("sync_commands", Json::parse(R"({"commands":[]})")).ok);
  EXPECT_EQ(copy_out(*cell<OrgState>()), std::optional<std::string>(""));
  EXPECT_FALSE(copy_out(*cell<TokenState>()).has_value());
  EXPECT_TRUE(copy_out(*cell<CommandsState>()).empty());
  EXPECT_EQ(backend->printed(), (std::vector<std::string>{"Synced org: Acme (o-1)", "Synced org:  ()", "Token synced",
                                                          "Token synced", "Synced 1 commands", "Synced 0 commands"}));
}

// Only checks that the answer is a string containing the name. greet prints nothing.
TEST_F(Dispatch, GreetAnswersWithTextEmbeddingTheName) {
  auto outcome = call("greet", Json::parse(R"({"name":"Ana"})"));
  ASSERT_TRUE(outcome.ok);
  ASSERT_TRUE(outcome.value.is_string());
  EXPECT_NE(outcome.value.get<std::string>().find("Ana"), std::string::npos);
  EXPECT_TRUE(backend->printed().empty());
}

TEST_F(Dispatch, ArgumentlessCommandsIgnoreWhateverTheyAreGiven) {
  // These commands take no arguments, so unknown keys and a non-string "text" are not refused, and
  // each answers null.
  for (const char* name : {"discard_refactor", "retry_refactor", "simulate_copy", "simulate_paste"}) {
    auto outcome = call(name, Json::parse(R"({"text":5,"junk":[1,2]})"));
    EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    EXPECT_TRUE(outcome.value.is_null());
  }
}

// Calls the handler directly with a hand-built call so that resolve can sample the cell and the
// printed lines at the moment of reply. Both must already show the new org, and reject fails the
// test.
TEST_F(Dispatch, ReplyComesAfterTheCellHoldsTheNewValue) {
  platform::CommandCall command;
  command.name = "sync_org";
  command.args = Json::parse(R"({"orgId":"o-9","orgName":"Nine"})");
  command.app = backend->app();
  std::optional<std::string> seen_at_reply;
  std::vector<std::string> printed_at_reply;
  command.reply.resolve = [&](const Json&) {
    seen_at_reply = copy_out(*cell<OrgState>());
    printed_at_reply = backend->printed();
  };
  command.reply.reject = [](const std::string& error) { FAIL() << error; };
  // true means the handler took the command. The handler in the last test returns false for names
  // it does not own.
  ASSERT_TRUE(page_command_handler()(command));
  EXPECT_EQ(seen_at_reply, std::optional<std::string>("o-9"));
  EXPECT_EQ(printed_at_reply, std::vector<std::string>{"Synced org: Nine (o-9)"});
}

// Only the handler is installed, with no state cells. sync_token is refused with a text naming its
// parameter `state` and the missing TokenState, and nothing is printed.
TEST(DispatchWithoutCells, UnregisteredCellIsRefused) {
  auto backend = std::make_shared<platform::HeadlessBackend>();
  platform::Builder builder = platform::make_builder();
  platform::set_command_handler(builder, page_command_handler());
  ASSERT_TRUE(backend->start(std::move(builder), std::make_shared<platform::AppContext>()).ok());
  auto outcome = backend->invoke("sync_token", Json::parse(R"({"token":"t"})"));
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(
      outcome.error,
      "state not registered for parameter `state` of command `sync_token`: no state of type TokenState is registered");
  EXPECT_TRUE(backend->printed().empty());
}

// A command that answers from a worker after the call has returned: the late answer lands in
// the call's own record (recorded once), not in the returned frame.
TEST(HeadlessInvoke, AReplyAfterTheCallReturnedIsRecordedOnce) {
  auto backend = std::make_shared<platform::HeadlessBackend>();
  // Shared storage lets the Reply outlive the handler call, so the worker can answer after invoke
  // has returned.
  auto kept = std::make_shared<std::optional<platform::Reply>>();
  platform::Builder builder = platform::make_builder();
  platform::set_command_handler(builder, [kept](platform::CommandCall& call) {
    if (call.name != "answer_later") return false;
    *kept = call.reply;
    return true;
  });
  ASSERT_TRUE(backend->start(std::move(builder), std::make_shared<platform::AppContext>()).ok());
  // The handler answered neither way during invoke, so the outcome is not ok and carries an empty
  // error.
  auto outcome = backend->invoke("answer_later", Json::object());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "");
  ASSERT_TRUE(kept->has_value());
  // The worker resolves and then rejects the same Reply. The check below requires exactly one
  // "late reply answer_later" action.
  backend->spawn_worker([kept] {
    (*kept)->resolve(Json("late"));
    (*kept)->reject("later still");
  });
  ASSERT_TRUE(backend->wait_for_workers());
  kept->reset();
  auto actions = backend->actions();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "late reply answer_later"), 1)
      << ::testing::PrintToString(actions);
}

}  // namespace
}  // namespace wendra
