// The client as a whole: shared by threads and copies, reusing connections, following
// redirects for downloads, and refusing plain HTTP when asked to.
#include <atomic>
#include <thread>

#include "tests/http/http_test_helpers.hpp"
#include "tests/http/local_server.hpp"
#include "tests/support/scripted_server.hpp"

namespace wendra::platform::testing {
namespace {

// Every request must succeed with status 200 and get back exactly the body it sent. Each body is
// tagged with its thread and index, so a reply delivered to the wrong thread would lower the count
// below 8 × 25 = 200.
TEST(HttpClient, OneClientServesSeveralThreadsAtOnce) {
  LocalServer<> local;
  local.server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.body, "application/json");
  });
  local.start();
  HttpClient shared = client_with_bound(10s);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  constexpr int thread_count = 8, requests_each = 25;
  for (int t = 0; t < thread_count; ++t) {
    // Capturing client = shared by value gives each thread its own copy of the client. t is also
    // captured by value, so every thread tags its bodies with its own number.
    threads.emplace_back([&, t, client = shared] {
      for (int i = 0; i < requests_each; ++i) {
        Json body = {{"thread", t}, {"request", i}};
        auto sent = post_json(client, local.url("/echo"), to_json_text(body));
        if (sent.ok() && sent.value().status == 200 && json_of(read_json_body(sent.value())) == body) ++good;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), thread_count * requests_each);
}

TEST(HttpClient, CopiesReuseTheOpenConnection) {
  // The script reads and answers two requests in turn. If a second connection were opened, nothing
  // in the script would answer it.
  test::ScriptedServer server({test::read_request(), test::send_bytes(reply("{\"n\":1}")), test::read_request(),
                               test::send_bytes(reply("{\"n\":2}"))});
  HttpClient client = client_with_bound(5s);
  HttpClient copy = client;
  auto first = post_json(client, server.url("/api/history"), "{}");
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(json_of(read_json_body(first.value())), (Json{{"n", 1}}));
  auto second = post_json(copy, server.url("/api/history"), "{}");
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(json_of(read_json_body(second.value())), (Json{{"n", 2}}));
  // One connection for both requests shows that the copy reused the connection the original client
  // opened.
  EXPECT_EQ(server.connections(), 1u);
}

// The /latest handler only sends a redirect. Status 200 and the payload therefore show that get
// followed it to /download/v2.
TEST(HttpClient, GetFollowsRedirects) {
  LocalServer<> local;
  local.server.Get("/latest",
                   [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/download/v2"); });
  local.server.Get("/download/v2", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("payload", "application/octet-stream");
  });
  local.start();
  HttpClient client = client_with_bound(5s);
  auto fetched = get(client, local.url("/latest"));
  ASSERT_TRUE(fetched.ok()) << fetched.error().message;
  EXPECT_EQ(fetched.value().status, 200);
  EXPECT_EQ(response_header(fetched.value(), "content-type"), "application/octet-stream");
  EXPECT_EQ(text_of(read_body_line(fetched.value())), "payload");
}

// Nothing is expected to listen on port 1. An error of kind other rather than a connect failure
// shows the request was refused for its scheme before any connection was tried.
TEST(HttpClient, HttpsOnlyRefusesPlainAddresses) {
  HttpClientOptions options;
  options.https_only = true;
  auto made = make_http_client(options);
  ASSERT_TRUE(made.ok());
  auto sent = get(made.value(), "http://127.0.0.1:1/feed.json");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().kind, HttpErrorKind::other);
}

// A bound of zero makes make_http_client fail rather than give a client.
TEST(HttpClient, BoundMustBePositive) { EXPECT_FALSE(make_http_client(std::chrono::milliseconds(0)).ok()); }

}  // namespace
}  // namespace wendra::platform::testing
