// Accounts, sessions and the browser sign-in hand-back.
#include "service_fixture.hpp"

namespace devservice_test {
namespace {

using AuthTest = ServiceTest;

TEST_F(AuthTest, SignInGivesATokenThatOpensTheSession) {
  auto res = client().Post("/api/auth/sign-in/email", R"({"email":"demo@wendra.dev","password":"wendra-demo"})",
                           "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const json body = body_json(res);
  const std::string token = body.at("token");
  EXPECT_EQ(token.size(), 64u);  // 32 random bytes in hex
  EXPECT_EQ(body.at("user"), (json{{"email", "demo@wendra.dev"}, {"id", "user_demo"}, {"name", "Demo Wendra"}}));
  // The cookie carries the same value as the token in the body.
  EXPECT_NE(res->get_header_value("Set-Cookie").find("wendra_session=" + token), std::string::npos);

  auto session = get("/api/session", token);
  ASSERT_EQ(session->status, 200);
  EXPECT_EQ(body_json(session).at("user").at("id"), "user_demo");

  // The cookie alone works as well.
  auto by_cookie = client().Get("/api/session", {{"Cookie", "other=1; wendra_session=" + token}});
  EXPECT_EQ(by_cookie->status, 200);
}

TEST_F(AuthTest, WrongCredentialsAreRefusedWithAMessage) {
  // Wrong password, unknown email and empty password all get the same status and message.
  for (const auto& [email, password] :
       {std::pair{"demo@wendra.dev", "wrong-password"}, std::pair{"nobody@wendra.dev", "wendra-demo"},
        std::pair{"outsider@wendra.dev", ""}}) {
    auto res = client().Post("/api/auth/sign-in/email", json{{"email", email}, {"password", password}}.dump(),
                             "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << email;
    EXPECT_EQ(body_json(res).at("message"), "Email ou senha inválidos.");
  }
}

TEST_F(AuthTest, SignUpCreatesAnAccountWithoutOrganisations) {
  auto res = client().Post("/api/auth/sign-up/email",
                           R"({"email":"nova@wendra.dev","password":"12345678","name":"Nova Pessoa"})",
                           "application/json");
  ASSERT_EQ(res->status, 200) << res->body;
  const std::string token = body_json(res).at("token");
  EXPECT_EQ(body_json(get("/api/session", token)).at("user").at("name"), "Nova Pessoa");
  const std::string id = body_json(res).at("user").at("id");
  EXPECT_EQ(body_json(get("/api/organizations?userId=" + id, token)).at("organizations"), json::array());
  EXPECT_FALSE(sign_in("nova@wendra.dev", "12345678").empty());

  struct Case {
    json body;
    int status;
  };
  // A repeated email gives 409. A 7-character password and an email without "@" each give 400.
  for (const Case& c : {Case{{{"email", "nova@wendra.dev"}, {"password", "12345678"}, {"name", "X"}}, 409},
                        Case{{{"email", "curta@wendra.dev"}, {"password", "1234567"}, {"name", "X"}}, 400},
                        Case{{{"email", "sem-arroba"}, {"password", "12345678"}, {"name", "X"}}, 400}}) {
    auto refused = client().Post("/api/auth/sign-up/email", c.body.dump(), "application/json");
    EXPECT_EQ(refused->status, c.status) << c.body;
    EXPECT_TRUE(body_json(refused).at("message").is_string());
  }
}

TEST_F(AuthTest, SessionWithoutOrWithAWrongTokenIs401) {
  // No header, an unknown bearer token, a non-bearer Authorization and an unknown cookie all give
  // 401.
  for (const httplib::Headers& headers :
       {httplib::Headers{}, bearer("0000"), httplib::Headers{{"Authorization", "Basic x"}},
        httplib::Headers{{"Cookie", "wendra_session=nope"}}}) {
    auto res = client().Get("/api/session", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_TRUE(body_json(res).at("message").is_string());
  }
}

TEST_F(AuthTest, SignOutEndsTheSessionAndClearsTheCookie) {
  const std::string token = sign_in();
  auto res = post("/api/logout", token, std::string());
  ASSERT_EQ(res->status, 200);
  // Max-Age=0 tells the browser to drop the cookie.
  EXPECT_NE(res->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(get("/api/session", token)->status, 401);
  // Signing out again, or without a token, is answered the same way.
  EXPECT_EQ(post("/api/logout", token, std::string())->status, 200);
  EXPECT_EQ(client().Post("/api/logout")->status, 200);
}

// The hand-back: the form redirects to the program's link with a code.
std::string handback_code(httplib::Client cli) {
  auto page = cli.Get("/desktop-auth");
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<form method=\"post\" action=\"/desktop-auth\">"), std::string::npos);
  auto res =
      cli.Post("/desktop-auth", "email=demo%40wendra.dev&password=wendra-demo", "application/x-www-form-urlencoded");
  EXPECT_EQ(res->status, 302);
  const std::string location = res->get_header_value("Location");
  const std::string prefix = "wendra://auth?code=";
  // rfind with position 0 only matches at the start, so this checks that location begins with the
  // prefix.
  EXPECT_EQ(location.rfind(prefix, 0), 0u) << location;
  // EXPECT rather than ASSERT lets this return a value even when a check failed.
  return location.substr(prefix.size());
}

TEST_F(AuthTest, HandbackCodeIsExchangedOnce) {
  const std::string code = handback_code(client());
  EXPECT_EQ(code.size(), 64u);
  auto res = client().Post("/api/auth/desktop/exchange", json{{"code", code}}.dump(), "application/json");
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(get("/api/session", body_json(res).at("token"))->status, 200);

  // A code that has already been exchanged is refused, and no token comes back.
  auto again = client().Post("/api/auth/desktop/exchange", json{{"code", code}}.dump(), "application/json");
  EXPECT_EQ(again->status, 401);
  EXPECT_FALSE(body_json(again).contains("token"));
}

TEST_F(AuthTest, HandbackCodeExpiresAfterTwoMinutes) {
  const std::string fresh = handback_code(client());
  const std::string stale = handback_code(client());
  // With the fixture's clock 119 s ahead, the fresh code is still accepted.
  clock_offset_ms = 119 * 1000;
  EXPECT_EQ(client().Post("/api/auth/desktop/exchange", json{{"code", fresh}}.dump(), "application/json")->status, 200);
  // At exactly 120 s the other code is refused, so the limit is reached at 120 s itself.
  clock_offset_ms = 120 * 1000;
  auto res = client().Post("/api/auth/desktop/exchange", json{{"code", stale}}.dump(), "application/json");
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(client().Post("/api/auth/desktop/exchange", R"({"code":"made-up"})", "application/json")->status, 401);
}

TEST_F(AuthTest, HandbackFormWithAWrongPasswordGivesNoCode) {
  auto res =
      client().Post("/desktop-auth", "email=demo%40wendra.dev&password=nope", "application/x-www-form-urlencoded");
  // A failed form sign-in answers 401 with no redirect.
  EXPECT_EQ(res->status, 401);
  EXPECT_FALSE(res->has_header("Location"));
  std::lock_guard lock(store().mutex);
  // No hand-back code is stored for a failed sign-in.
  EXPECT_TRUE(store().handback_codes.empty());
}

}  // namespace
}  // namespace devservice_test
