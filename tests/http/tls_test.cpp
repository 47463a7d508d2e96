// TLS: the peer and its host name are always checked; a client may trust an extra authority.
#include "tests/http/http_test_helpers.hpp"
#include "tests/http/local_server.hpp"
#include "tests/http/test_certificates.hpp"

namespace wendra::platform::testing {
namespace {

struct TlsTest : ::testing::Test {
  TestCertificates certificates = make_test_certificates();
  // certificates is declared first and so built first: the PEM files exist before SSLServer loads
  // them.
  LocalServer<httplib::SSLServer> local{certificates.server_cert_file.c_str(), certificates.server_key_file.c_str()};

  void SetUp() override {
    // is_valid reports whether the server managed to load the certificate and key.
    ASSERT_TRUE(local.server.is_valid());
    local.server.Get("/feed.json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"version\":\"1.0.0\"}", "application/json");
    });
    local.server.Get("/to-plain", [](const httplib::Request&, httplib::Response& response) {
      // The redirect points to plain HTTP on port 1.
      response.set_redirect("http://127.0.0.1:1/feed.json");
    });
    local.start();
  }

  // Every client here is HTTPS-only. Only when trust_test_authority is set does it also trust the
  // throw-away authority's certificate.
  HttpClient client(bool trust_test_authority) {
    HttpClientOptions options;
    options.bound = 5s;
    options.https_only = true;
    if (trust_test_authority) options.ca_file = certificates.ca_file;
    auto made = make_http_client(options);
    EXPECT_TRUE(made.ok());
    return made.value();
  }
};

TEST_F(TlsTest, TrustedAuthorityGivesTheResponse) {
  auto fetched = get(client(true), local.url("/feed.json", "https"));
  ASSERT_TRUE(fetched.ok()) << fetched.error().message;
  EXPECT_EQ(fetched.value().status, 200);
  EXPECT_EQ(json_of(read_json_body(fetched.value())), (Json{{"version", "1.0.0"}}));
}

// Both requests must fail as connect errors. Without the authority the chain is unknown, and
// "localhost" is not among the names the server certificate holds.
TEST_F(TlsTest, UnknownAuthorityOrWrongHostFailsToConnect) {
  auto unknown = get(client(false), local.url("/feed.json", "https"));
  ASSERT_FALSE(unknown.ok());
  EXPECT_TRUE(is_connect_error(unknown.error())) << unknown.error().message;
  auto wrong_host = get(client(true), local.url("/feed.json", "https", "localhost"));
  ASSERT_FALSE(wrong_host.ok());
  EXPECT_TRUE(is_connect_error(wrong_host.error())) << wrong_host.error().message;
}

// The redirect to plain HTTP must be refused as kind other. A connect failure on port 1 would
// instead mean the redirect had been followed.
TEST_F(TlsTest, HttpsOnlyRefusesARedirectToPlainHttp) {
  auto fetched = get(client(true), local.url("/to-plain", "https"));
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().kind, HttpErrorKind::other) << fetched.error().message;
}

}  // namespace
}  // namespace wendra::platform::testing
