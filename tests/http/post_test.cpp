// Sending: what goes on the wire, what fails before sending, and how failures are told apart.
#include "platform/version.hpp"
#include "tests/http/http_test_helpers.hpp"
#include "tests/support/scripted_server.hpp"

namespace wendra::platform::testing {
namespace {

using test::ScriptedServer;

// The scripted server records the raw request and answers 201 with an extra header. The test
// checks how the response is read and how each header of the request looks on the wire.
TEST(PostJson, SendsTheRequestAsFormed) {
  ScriptedServer server(
      {test::read_request(), test::send_bytes("HTTP/1.1 201 Created\r\nX-Thing: yes\r\nContent-Length: 0\r\n\r\n")});
  HttpClient client = client_with_bound(5s);
  const std::string body = "{\"orgId\":\"o1\",\"text\":\"olá\"}";
  // The path starts with a double slash, and the request line must keep it as given.
  auto sent = post_json(client, server.url("//api/refactor"), body, {{"Authorization", "Bearer tok"}});
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  EXPECT_EQ(sent.value().status, 201);
  // Header lookup ignores case, so "x-THING" finds "X-Thing". An absent header gives nullopt.
  EXPECT_EQ(response_header(sent.value(), "x-THING"), "yes");
  EXPECT_EQ(response_header(sent.value(), "X-Missing"), std::nullopt);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_TRUE(request.starts_with("POST //api/refactor HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nAuthorization: Bearer tok\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Wendra/" + std::string(program_version) + "\r\n"), std::string::npos)
      << request;
  EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  // No Expect header is sent, so the body goes out right after the head without waiting for a 100
  // Continue.
  EXPECT_EQ(request.find("Expect:"), std::string::npos);
  EXPECT_TRUE(request.ends_with("\r\n\r\n" + body)) << request;
}

// One write carries a 100 Continue followed by a 302. The client must drop the interim reply, hand
// back the 302 and its two-byte body, and send no second request to the Location.
TEST(PostJson, InterimRepliesAreSkippedAndRedirectsNotFollowed) {
  ScriptedServer server(
      {test::read_request(),
       test::send_bytes("HTTP/1.1 100 Continue\r\n\r\n"
                        "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 2\r\n\r\nno")});
  HttpClient client = client_with_bound(5s);
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  EXPECT_EQ(sent.value().status, 302);
  EXPECT_EQ(response_header(sent.value(), "location"), "/elsewhere");
  EXPECT_EQ(all_lines(sent.value()), std::vector<std::string>{"no"});
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(PostJson, RefusedConnectionIsAConnectFailure) {
  HttpClient client = client_with_bound(5s);
  auto sent =
      post_json(client, "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/api/refactor", "{}");
  ASSERT_FALSE(sent.ok());
  EXPECT_TRUE(is_connect_error(sent.error())) << sent.error().message;
  EXPECT_FALSE(is_timeout_error(sent.error()));
}

TEST(PostJson, AddressThatDoesNotParseFailsAsOther) {
  HttpClient client = client_with_bound(5s);
  // These are rejected before any connection: an empty string, plain text, no scheme, an empty
  // host, a space in the host, an unsupported scheme and an unclosed IPv6 bracket. Each must fail
  // as kind other with a message.
  for (std::string url : {"", "not a url", "localhost:3000/api/refactor", "http://", "http://exa mple.com/api",
                          "ftp://127.0.0.1/api/refactor", "http://[::1/api"}) {
    auto sent = post_json(client, url, "{}");
    ASSERT_FALSE(sent.ok()) << url;
    EXPECT_EQ(sent.error().kind, HttpErrorKind::other) << url;
    EXPECT_FALSE(sent.error().message.empty());
  }
}

TEST(PostJson, HeaderValueThatCannotBeSentFailsBeforeConnecting) {
  ScriptedServer server({test::read_request(), test::send_bytes(reply(""))});
  HttpClient client = client_with_bound(5s);
  // Values with CR, LF or CRLF are refused. The fourth string is given a length of 10, so it keeps
  // the NUL byte between "a" and "b".
  for (std::string value : {std::string("Bearer a\r\nX-Injected: 1"), std::string("Bearer a\nb"),
                            std::string("Bearer a\rb"), std::string("Bearer a\0b", 10)}) {
    auto sent = post_json(client, server.url("/api/refactor"), "{}", {{"Authorization", value}});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().kind, HttpErrorKind::other);
  }
  // Zero connections shows that every refused value failed before connecting.
  EXPECT_EQ(server.connections(), 0u);
  // A tab and bytes above ASCII are fine in a value.
  auto sent = post_json(client, server.url("/api/refactor"), "{}", {{"X-Note", "a\tb \xC3\xA9"}});
  ASSERT_TRUE(sent.ok()) << sent.error().message;
  // The tab and the two non-ASCII bytes must reach the wire unchanged.
  EXPECT_NE(server.requests().at(0).find("\r\nX-Note: a\tb \xC3\xA9\r\n"), std::string::npos);
}

TEST(PostJson, StallBeforeTheHeadRunsIntoTheBound) {
  // The status line arrives, then the server pauses 5 s before the rest of the head. A 200 ms
  // bound must end the request as a timeout.
  ScriptedServer server({test::read_request(), test::send_bytes("HTTP/1.1 200 OK\r\n"), test::pause_for(5s),
                         test::send_bytes("Content-Length: 0\r\n\r\n")});
  HttpClient client = client_with_bound(200ms);
  auto started = std::chrono::steady_clock::now();
  auto sent = post_json(client, server.url("/api/refactor"), "{}");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(sent.ok());
  EXPECT_TRUE(is_timeout_error(sent.error())) << sent.error().message;
  EXPECT_GE(took, 200ms);
  // Less than 3 s shows that the bound ended the wait, not the server's 5 s pause.
  EXPECT_LT(took, 3s);
}

}  // namespace
}  // namespace wendra::platform::testing
