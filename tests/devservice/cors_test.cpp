// Cross-origin answers for the desktop page and the loopback dev servers.
#include "cors.hpp"
#include "service_fixture.hpp"

namespace devservice_test {
namespace {

using CorsTest = ServiceTest;

// Each allowed origin is echoed back verbatim rather than as a wildcard, which CORS requires when
// Allow-Credentials is true. The requested headers come back joined with comma and space.
TEST_F(CorsTest, PreflightEchoesAllowedOriginsOnly) {
  for (const std::string origin : {"wendra-app://localhost", "http://localhost:5173", "http://127.0.0.1:41000"}) {
    auto res = client().Options("/api/session", {{"Origin", origin},
                                                 {"Access-Control-Request-Method", "GET"},
                                                 {"Access-Control-Request-Headers", "authorization,content-type"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Credentials"), "true");
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Headers"), "authorization, content-type");
    // The test only requires DELETE to be among the allowed methods; it does not fix the full
    // list.
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find("DELETE"), std::string::npos);
  }
  // A disallowed origin gets no Allow-Origin header at all; the status is not checked.
  auto other = client().Options("/api/session", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
}

// A 401 from the session check still carries the CORS headers, since without them a browser page
// could not read the error.
TEST_F(CorsTest, AnswersCarryTheHeadersAlsoOnErrorsAndStreams) {
  const httplib::Headers origin{{"Origin", "wendra-app://localhost"}};
  auto unauthorised = client().Get("/api/session", origin);
  EXPECT_EQ(unauthorised->status, 401);
  EXPECT_EQ(unauthorised->get_header_value("Access-Control-Allow-Origin"), "wendra-app://localhost");

  httplib::Headers headers = bearer(sign_in());
  headers.emplace("Origin", "wendra-app://localhost");
  // The streamed rewrite answer carries them too, so they have to be in the head before the first
  // chunk goes out.
  auto stream = client().Post("/api/refactor", headers, R"({"text":"oi"})", "application/json");
  EXPECT_EQ(stream->get_header_value("Access-Control-Allow-Origin"), "wendra-app://localhost");
  EXPECT_EQ(stream->get_header_value("Access-Control-Allow-Credentials"), "true");
}

// Matching is exact on scheme and host, and the port must be all digits. https, a trailing slash,
// other hosts, an empty or "null" origin and a host that only starts with localhost are refused.
TEST(CorsOrigins, OnlyTheDesktopPageAndLoopbackDevServers) {
  for (const char* yes :
       {"wendra-app://localhost", "http://localhost", "http://localhost:3000", "http://127.0.0.1:5173"})
    EXPECT_TRUE(devservice::is_allowed_origin(yes)) << yes;
  for (const char* no : {"", "null", "wendra-app://evil", "http://localhost.evil.com", "http://localhost:80x",
                         "https://localhost:3000", "http://127.0.0.1:5173/", "http://10.0.0.1:3000"})
    EXPECT_FALSE(devservice::is_allowed_origin(no)) << no;
}

}  // namespace
}  // namespace devservice_test
