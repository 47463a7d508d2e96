// Bad bodies get a JSON error with a fitting status and change nothing.
#include "http_util.hpp"
#include "service_fixture.hpp"

namespace devservice_test {
namespace {

// Sizes of the five store collections. The defaulted == compares all five, so a snapshot from
// before and one from after are equal only when no collection grew or shrank.
struct Snapshot {
  size_t users, commands, history, events, sessions;
  bool operator==(const Snapshot&) const = default;
};

class BadInputTest : public ServiceTest {
 protected:
  // Reads every size under the store mutex, so the five counts form one view even while the
  // service handles a request on another thread.
  Snapshot snapshot() {
    std::lock_guard lock(store().mutex);
    return {store().users.size(), store().commands.size(), store().history.size(), store().user_events.size(),
            store().sessions.size()};
  }
};

// Every case is posted with a signed-in token, so the expected status comes from the body check
// and not from a missing session.
TEST_F(BadInputTest, RefusedWith400OrTooLargeWith413) {
  const std::string token = sign_in();
  struct Case {
    std::string path;
    std::string body;
    int status;
  };
  // A body of just over 1 MiB whose JSON shape is valid. It is expected to draw 413 rather than
  // 400.
  const std::string big = R"({"originalText":")" + std::string(1024 * 1024, 'a') +
                          R"(","refactoredText":"b","type":"refactor"})";
  // A JSON string literal, quotes included, whose content is one byte over kMaxFieldBytes. It is
  // spliced in as a plain value, an array element or a nested property, to show that the bound
  // holds at any depth.
  const std::string long_text = "\"" + std::string(devservice::kMaxFieldBytes + 1, 'a') + "\"";
  // Each case breaks one rule: malformed JSON, a non-object top level, a missing required field, a
  // wrong type (number, null, array, string or object), an empty trigger, a raw 0xFF byte that is
  // not UTF-8, or an oversized body or field.
  const std::vector<Case> cases = {
      {"/api/auth/sign-in/email", "{not json", 400},
      {"/api/auth/sign-in/email", R"(["demo@wendra.dev"])", 400},
      {"/api/auth/sign-in/email", R"({"email":"demo@wendra.dev"})", 400},
      {"/api/auth/sign-up/email", R"({"email":"x@y.z","password":12345678,"name":"X"})", 400},
      {"/api/auth/sign-up/email", R"({"email":"x@y.z","password":"12345678"})", 400},
      {"/api/auth/desktop/exchange", R"({"code":null})", 400},
      {"/api/commands", R"({"trigger":"x","orgId":"org_acme"})", 400},
      {"/api/commands", R"({"trigger":"x","template":"y","orgId":"org_acme","category":3})", 400},
      {"/api/commands", R"({"trigger":"","template":"y","orgId":"org_acme"})", 400},
      {"/api/commands/generate", R"({"prompt":"p","categories":"Vendas","orgId":"org_acme"})", 400},
      {"/api/commands/generate", R"({"prompt":"p","categories":[1],"orgId":"org_acme"})", 400},
      {"/api/commands/cmd_1/use", R"({"userId":7})", 400},
      {"/api/commands/cmd_1/use", "", 400},
      {"/api/history", R"({"originalText":"a","refactoredText":"b"})", 400},
      {"/api/history", R"({"orgId":5,"originalText":"a","refactoredText":"b","type":"refactor"})", 400},
      {"/api/history", "{\"originalText\":\"\xff\",\"refactoredText\":\"b\",\"type\":\"refactor\"}", 400},
      {"/api/history", big, 413},
      {"/api/user/event", R"({"event":"app_installed","properties":[]})", 400},
      {"/api/refactor", R"({"orgId":"org_acme"})", 400},
      {"/api/refactor", R"({"text":["oi"]})", 400},
      // One field longer than the bound, whatever else the body holds.
      {"/api/commands/cmd_1/use", R"({"userId":)" + long_text + "}", 413},
      {"/api/history", R"({"originalText":)" + long_text + R"(,"refactoredText":"b","type":"refactor"})", 413},
      {"/api/history", R"({"originalText":"a","refactoredText":"b","type":"refactor","trigger":)" + long_text + "}",
       413},
      {"/api/auth/sign-up/email", R"({"email":"x@y.z","password":"12345678","name":)" + long_text + "}", 413},
      {"/api/commands", R"({"trigger":"x","template":)" + long_text + R"(,"orgId":"org_acme"})", 413},
      {"/api/commands", R"({"trigger":"x","template":"y","orgId":"org_acme","description":)" + long_text + "}", 413},
      {"/api/commands/generate", R"({"prompt":"p","categories":[)" + long_text + R"(],"orgId":"org_acme"})", 413},
      {"/api/user/event", R"({"event":"e","properties":{"a":)" + long_text + "}}", 413},
      {"/api/user/event", R"({"event":)" + long_text + "}", 413},
      {"/api/refactor", R"({"text":)" + long_text + "}", 413},
  };
  // Taken after sign_in, so the session it created is part of the baseline and only the bad
  // requests are measured.
  const Snapshot before = snapshot();
  for (const Case& c : cases) {
    auto res = post(c.path, token, c.body);
    // ASSERT stops the loop on a transport failure. The first 80 bytes of the body name the case
    // without dumping the 1 MiB one.
    ASSERT_TRUE(res) << c.path << " " << c.body.substr(0, 80);
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body.substr(0, 80);
    // Every error answer, 413 included, must be JSON with a string message field.
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.path;
    EXPECT_TRUE(body_json(res).at("message").is_string()) << c.path;
  }
  EXPECT_EQ(snapshot(), before);
}

// Exactly kMaxFieldBytes is accepted, so the bound is inclusive; one byte more gives 413 in the
// test above. The request is posted without any token.
TEST_F(BadInputTest, AFieldAtTheBoundIsTaken) {
  const std::string user_id(devservice::kMaxFieldBytes, 'u');
  const Snapshot before = snapshot();
  auto res = client().Post("/api/commands/cmd_1/use", json{{"userId", user_id}}.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body.substr(0, 80);
  // A successful use appends exactly one history entry.
  EXPECT_EQ(snapshot().history, before.history + 1);
}

// limit=0 and a non-numeric limit are refused, and so is brand-dna without orgId. An unknown path
// gives 404, not 400.
TEST_F(BadInputTest, BadQueryValuesAreRefused) {
  const std::string token = sign_in();
  for (const char* path :
       {"/api/history?orgId=org_acme&limit=0", "/api/history?orgId=org_acme&limit=ten", "/api/brand-dna"}) {
    auto res = get(path, token);
    EXPECT_EQ(res->status, 400) << path;
  }
  EXPECT_EQ(get("/api/nowhere", token)->status, 404);
}

}  // namespace
}  // namespace devservice_test
