// Who may ask what: 401 without a valid session, 403 for another
// organisation's data, 403 for non-admins changing commands.
#include "service_fixture.hpp"

namespace devservice_test {
namespace {

struct Call {
  std::string method;
  std::string path;
  // A null body makes send use an empty string for a POST.
  json body;  // null: no body
};

httplib::Result send(httplib::Client cli, const Call& call, const httplib::Headers& headers) {
  const std::string body = call.body.is_null() ? std::string() : call.body.dump();
  if (call.method == "GET") return cli.Get(call.path, headers);
  if (call.method == "DELETE") return cli.Delete(call.path, headers);
  // Every method other than GET and DELETE is sent as a POST with a JSON content type.
  return cli.Post(call.path, headers, body, "application/json");
}

using AccessTest = ServiceTest;

// Each protected route must refuse both a missing token and a 64-character token that was never
// issued.
TEST_F(AccessTest, EveryAuthorisedRequestNeedsAValidToken) {
  const std::vector<Call> calls = {
      {"GET", "/api/session", nullptr},
      {"GET", "/api/organizations?userId=user_demo", nullptr},
      {"GET", "/api/commands?orgId=org_acme", nullptr},
      {"POST", "/api/commands", {{"trigger", "x"}, {"template", "y"}, {"orgId", "org_acme"}}},
      {"POST", "/api/commands/generate", {{"prompt", "p"}, {"categories", json::array()}, {"orgId", "org_acme"}}},
      {"DELETE", "/api/commands/cmd_1", nullptr},
      {"GET", "/api/history?orgId=org_acme", nullptr},
      {"GET", "/api/history/stats?orgId=org_acme", nullptr},
      {"POST", "/api/history", {{"originalText", "a"}, {"refactoredText", "b"}, {"type", "refactor"}}},
      {"GET", "/api/brand-dna?orgId=org_acme", nullptr},
      {"POST", "/api/user/event", {{"event", "app_installed"}, {"properties", {{"org_id", "org_acme"}}}}},
      {"POST", "/api/refactor", {{"orgId", "org_acme"}, {"text", "oi"}}},
  };
  // Both sizes are read under the store's lock, so they form one snapshot.
  const auto counts = [&] {
    std::lock_guard lock(store().mutex);
    return std::pair{store().commands.size(), store().history.size()};
  };
  const auto before = counts();
  // First no headers at all, then a bearer token of 64 'f' characters.
  for (const auto& headers : {httplib::Headers{}, bearer(std::string(64, 'f'))}) {
    for (const Call& call : calls) {
      auto res = send(client(), call, headers);
      ASSERT_TRUE(res) << call.path;
      EXPECT_EQ(res->status, 401) << call.method << " " << call.path;
      EXPECT_TRUE(body_json(res).at("message").is_string()) << call.path;
    }
  }
  // None of the refused calls may have added or removed a command or history entry.
  EXPECT_EQ(counts(), before);
}

TEST_F(AccessTest, AnotherOrganisationsDataIs403) {
  const std::string token = sign_in();
  const std::vector<Call> calls = {
      {"GET", "/api/organizations?userId=user_outsider", nullptr},
      {"GET", "/api/commands?orgId=org_gamma", nullptr},
      {"POST", "/api/commands", {{"trigger", "x"}, {"template", "y"}, {"orgId", "org_gamma"}}},
      {"POST", "/api/commands/generate", {{"prompt", "p"}, {"categories", json::array()}, {"orgId", "org_gamma"}}},
      {"DELETE", "/api/commands/cmd_7", nullptr},  // org_gamma's command
      {"GET", "/api/history?orgId=org_gamma", nullptr},
      {"GET", "/api/history/stats?orgId=org_gamma", nullptr},
      {"POST",
       "/api/history",
       {{"orgId", "org_gamma"}, {"originalText", "a"}, {"refactoredText", "b"}, {"type", "refactor"}}},
      {"GET", "/api/brand-dna?orgId=org_gamma", nullptr},
      {"POST", "/api/refactor", {{"orgId", "org_gamma"}, {"text", "oi"}}},
      {"GET", "/api/commands?orgId=org_unknown", nullptr},
  };
  for (const Call& call : calls) {
    auto res = send(client(), call, bearer(token));
    ASSERT_TRUE(res) << call.path;
    EXPECT_EQ(res->status, 403) << call.method << " " << call.path;
    EXPECT_TRUE(body_json(res).at("message").is_string());
  }
  std::lock_guard lock(store().mutex);
  // The command count stays at 7, so neither the create nor the delete went through.
  EXPECT_EQ(store().commands.size(), 7u);
}

TEST_F(AccessTest, OnlyAdminsChangeCommands) {
  const std::string token = sign_in();  // "member" of org_beta
  const std::vector<Call> calls = {
      {"POST", "/api/commands", {{"trigger", "x"}, {"template", "y"}, {"orgId", "org_beta"}}},
      {"POST", "/api/commands/generate", {{"prompt", "p"}, {"categories", {"Vendas"}}, {"orgId", "org_beta"}}},
      {"DELETE", "/api/commands/cmd_5", nullptr},  // org_beta's "oi"
  };
  for (const Call& call : calls) {
    auto res = send(client(), call, bearer(token));
    // Creating, generating and deleting are all refused for a member.
    EXPECT_EQ(res->status, 403) << call.method << " " << call.path;
  }
  // Reading is fine for a member.
  EXPECT_EQ(body_json(get("/api/commands?orgId=org_beta", token)).at("commands").size(), 2u);
  std::lock_guard lock(store().mutex);
  EXPECT_EQ(store().commands.size(), 7u);
}

}  // namespace
}  // namespace devservice_test
