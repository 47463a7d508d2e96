// The main path of each request the page and the native side send.
#include "service_fixture.hpp"

namespace devservice_test {
namespace {

// Each test starts with a fresh sign-in token. The ASSERT in SetUp ends the test at once if
// sign-in gave an empty token.
class EndpointsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    token = sign_in();
    ASSERT_FALSE(token.empty());
  }
  std::string token;
};

// Collects each command's trigger in order, so a whole list and its order can be checked in one
// comparison. at() throws if a command has no trigger.
std::vector<std::string> triggers(const json& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.at("trigger"));
  return out;
}

// The root path answers without a token or any header.
TEST_F(EndpointsTest, ProbeAnswers200WithoutAnything) {
  auto res = client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// The seeded demo user is admin of org_acme and member of org_beta. The userId query is optional,
// because the same list comes back for the session's own user.
TEST_F(EndpointsTest, OrganisationsListTheUsersRoles) {
  const json expected = {{{"id", "org_acme"}, {"name", "Acme Moda"}, {"role", "admin"}},
                         {{"id", "org_beta"}, {"name", "Loja Beta"}, {"role", "member"}}};
  EXPECT_EQ(body_json(get("/api/organizations?userId=user_demo", token)).at("organizations"), expected);
  EXPECT_EQ(body_json(get("/api/organizations", token)).at("organizations"), expected);
}

// org_acme's seed holds four commands in creation order. Without orgId, the list spans the user's
// organisations: those four, then oi and preco.
TEST_F(EndpointsTest, CommandsListPerOrganisationOrForAllOfTheUsers) {
  const json acme = body_json(get("/api/commands?orgId=org_acme", token)).at("commands");
  EXPECT_EQ(triggers(acme), (std::vector<std::string>{"ola", "prazo", "obrigado", "pix"}));
  for (const auto& c : acme)
    for (const char* key : {"id", "trigger", "template", "description", "category"})
      EXPECT_TRUE(c.at(key).is_string()) << key;
  EXPECT_EQ(acme[0].at("template"), "Olá, {nome}! Tudo bem? Como posso ajudar?");
  EXPECT_EQ(acme[0].at("category"), "Saudações");

  const json all = body_json(get("/api/commands", token)).at("commands");
  EXPECT_EQ(triggers(all), (std::vector<std::string>{"ola", "prazo", "obrigado", "pix", "oi", "preco"}));
}

// A created command is appended at the end of its organisation's list. The duplicate check ignores
// case: FRETE collides with frete and gets 409.
TEST_F(EndpointsTest, CreateAppendsACommandAndRefusesADuplicateTrigger) {
  const json body = {{"trigger", "frete"},
                     {"template", "Frete grátis para {cidade}."},
                     {"description", ""},
                     {"category", "Vendas"},
                     {"orgId", "org_acme"}};
  auto res = post("/api/commands", token, body);
  ASSERT_EQ(res->status, 201) << res->body;
  const json command = body_json(res).at("command");
  EXPECT_EQ(command.at("trigger"), "frete");
  EXPECT_EQ(command.at("template"), "Frete grátis para {cidade}.");
  EXPECT_EQ(command.at("category"), "Vendas");
  EXPECT_EQ(triggers(body_json(get("/api/commands?orgId=org_acme", token)).at("commands")).back(), "frete");

  json duplicate = body;
  duplicate["trigger"] = "FRETE";
  EXPECT_EQ(post("/api/commands", token, duplicate)->status, 409);
}

// Each requested category yields one command, in request order. Its description is built from the
// prompt.
TEST_F(EndpointsTest, GenerateAddsOneCommandPerCategory) {
  auto res = post("/api/commands/generate", token,
                  json{{"prompt", "moda atacado"}, {"categories", {"Vendas", "Saudações"}}, {"orgId", "org_acme"}});
  ASSERT_EQ(res->status, 200) << res->body;
  const json created = body_json(res).at("commands");
  EXPECT_EQ(triggers(created), (std::vector<std::string>{"oferta", "saudacao"}));
  EXPECT_EQ(created[0].at("category"), "Vendas");
  EXPECT_EQ(created[0].at("description"), "Gerado a partir de: moda atacado");
  // Generated again: the triggers stay unique.
  auto again =
      post("/api/commands/generate", token, json{{"prompt", ""}, {"categories", {"Vendas"}}, {"orgId", "org_acme"}});
  // oferta is already taken, so the second run gets oferta2. The count becomes 4 seeded + 2 + 1 =
  // 7.
  EXPECT_EQ(triggers(body_json(again).at("commands")), std::vector<std::string>{"oferta2"});
  EXPECT_EQ(body_json(get("/api/commands?orgId=org_acme", token)).at("commands").size(), 7u);
}

// cmd_4 is the last seeded org_acme command (pix). Deleting the same id a second time gives 404.
TEST_F(EndpointsTest, DeleteRemovesTheCommand) {
  auto res = client().Delete("/api/commands/cmd_4", bearer(token));
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(triggers(body_json(get("/api/commands?orgId=org_acme", token)).at("commands")),
            (std::vector<std::string>{"ola", "prazo", "obrigado"}));
  EXPECT_EQ(client().Delete("/api/commands/cmd_4", bearer(token))->status, 404);
}

// The answer is the stored template as text, and the use is logged as a command entry carrying the
// command's organisation. userId is optional; an empty body leaves user_id empty.
TEST_F(EndpointsTest, CommandUseAnswersTheTemplateAndRecordsTheUse) {
  // The native side sends no Authorization header.
  for (const auto& [body, user] : {std::pair{std::string("{}"), std::string()},
                                   std::pair{std::string(R"({"userId":"user_demo"})"), std::string("user_demo")}}) {
    auto res = client().Post("/api/commands/cmd_3/use", body, "application/json");
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(body_json(res),
              (json{{"text", "Muito obrigado pela preferência! Qualquer dúvida, estamos à disposição."}}));
    std::lock_guard lock(store().mutex);
    const auto& entry = store().history.back();
    EXPECT_EQ(entry.type, "command");
    EXPECT_EQ(entry.trigger, "obrigado");
    EXPECT_EQ(entry.org_id, "org_acme");
    EXPECT_EQ(entry.user_id, user);
  }
  // An unknown command id gives 404, even with no token.
  EXPECT_EQ(client().Post("/api/commands/cmd_999/use", "{}", "application/json")->status, 404);
}

// After one report, org_acme has 4 entries, so 3 were seeded. The newest is listed first, and the
// entry before it is a use of ola.
TEST_F(EndpointsTest, HistoryReportIsListedNewestFirstAndCounted) {
  // The history report as the native side sends it.
  auto res = post("/api/history", token,
                  std::string(R"({"orgId":"org_acme","originalText":"oi","refactoredText":"Olá.","type":"refactor"})"));
  ASSERT_EQ(res->status, 201) << res->body;

  const json history = body_json(get("/api/history?orgId=org_acme", token)).at("history");
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0].at("originalText"), "oi");
  EXPECT_EQ(history[0].at("refactoredText"), "Olá.");
  EXPECT_EQ(history[0].at("type"), "refactor");
  EXPECT_TRUE(history[0].at("createdAt").is_string());
  EXPECT_TRUE(history[0].at("id").is_string());
  EXPECT_EQ(history[1].at("type"), "command");
  EXPECT_EQ(history[1].at("trigger"), "ola");

  // The stats count 4 in total, split into 2 refactors and 2 commands; the new report is one of
  // the refactors.
  EXPECT_EQ(body_json(get("/api/history/stats?orgId=org_acme", token)),
            (json{{"total", 4}, {"refactors", 2}, {"commands", 2}}));
  // The last-used request of the home screen.
  const json last = body_json(get("/api/history?orgId=org_acme&userId=user_demo&limit=2", token)).at("history");
  EXPECT_EQ(last.size(), 2u);
  // Without orgId: the user's own entries, across organisations.
  EXPECT_EQ(body_json(get("/api/history", token)).at("history").size(), 5u);
  EXPECT_EQ(body_json(get("/api/history/stats", token)).at("total"), 5);
}

// orgId is optional on a report. The stored entry then has no orgId key rather than a null, and it
// is listed first in the user's history.
TEST_F(EndpointsTest, HistoryReportWithoutOrganisationIsKept) {
  auto res = post("/api/history", token, json{{"originalText", "a"}, {"refactoredText", "A."}, {"type", "refactor"}});
  ASSERT_EQ(res->status, 201);
  EXPECT_FALSE(body_json(res).at("entry").contains("orgId"));
  EXPECT_EQ(body_json(get("/api/history", token)).at("history")[0].at("originalText"), "a");
}

// updatedAt is a fixed-width UTC time with milliseconds, so later times compare greater as plain
// strings. clock_offset_ms is pushed a minute ahead before the control touch, so the restamped
// value must be strictly later.
TEST_F(EndpointsTest, BrandProfileHasAnUpdateTimeThatTheControlCanMove) {
  const json profile = body_json(get("/api/brand-dna?orgId=org_acme", token));
  const std::string updated = profile.at("updatedAt");
  EXPECT_EQ(updated.size(), 24u);  // 2026-12-16T06:43:00.000Z
  EXPECT_EQ(updated.back(), 'Z');
  EXPECT_EQ(profile.at("signOff"), "Com carinho, Equipe Acme");

  clock_offset_ms = 60 * 1000;
  auto touched = control_client().Post("/__control/brand-dna", R"({"orgId":"org_acme"})", "application/json");
  ASSERT_EQ(touched->status, 200);
  EXPECT_GT(body_json(get("/api/brand-dna?orgId=org_acme", token)).at("updatedAt").get<std::string>(), updated);
}

// The event is stored as sent, with its properties object kept unchanged.
TEST_F(EndpointsTest, UserEventIsStored) {
  auto res = post("/api/user/event", token, json{{"event", "app_installed"}, {"properties", {{"org_id", "org_acme"}}}});
  ASSERT_EQ(res->status, 200);
  std::lock_guard lock(store().mutex);
  ASSERT_EQ(store().user_events.size(), 1u);
  EXPECT_EQ(store().user_events[0].event, "app_installed");
  EXPECT_EQ(store().user_events[0].properties, (json{{"org_id", "org_acme"}}));
}

// Reset restores the seeded commands and also drops sessions. The old token then gets 401, and a
// new sign-in sees all four commands again.
TEST_F(EndpointsTest, ResetPutsTheSeedBack) {
  ASSERT_EQ(client().Delete("/api/commands/cmd_1", bearer(token))->status, 200);
  ASSERT_EQ(control_client().Post("/__control/reset")->status, 200);
  EXPECT_EQ(get("/api/session", token)->status, 401);  // sessions end too
  EXPECT_EQ(body_json(get("/api/commands?orgId=org_acme", sign_in())).at("commands").size(), 4u);
}

}  // namespace
}  // namespace devservice_test
