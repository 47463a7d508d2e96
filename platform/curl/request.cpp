// Sending a request: the address and header checks made before anything goes out, the easy
// handle's settings, and the wait for the response head.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/curl/transfer.hpp"

namespace wendra::platform {

namespace {

using Sent = Result<HttpResponse, HttpError>;

HttpError other_error(std::string message) { return HttpError{HttpErrorKind::other, std::move(message)}; }

// The address must parse and use a scheme this client speaks.
std::optional<HttpError> check_url(const std::string& url, bool https_only) {
  CURLU* parsed = curl_url();
  if (!parsed) return other_error("libcurl could not parse addresses");
  std::optional<HttpError> problem;
  CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  if (code != CURLUE_OK) {
    problem = other_error("invalid address \"" + url + "\": " + curl_url_strerror(code));
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parsed, CURLUPART_HOST, &host, 0);
    std::string scheme_text = scheme ? scheme : "";
    std::transform(scheme_text.begin(), scheme_text.end(), scheme_text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!host || !*host) {
      problem = other_error("invalid address \"" + url + "\": no host");
    } else if (scheme_text != "https" && (https_only || scheme_text != "http")) {
      problem = other_error("address \"" + url + "\" uses the unsupported scheme \"" + scheme_text + "\"");
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(parsed);
  return problem;
}

bool is_token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A header value may hold visible characters, spaces, tabs and bytes above ASCII; a control
// character (a line break above all) would end the header early or smuggle in another one.
std::optional<HttpError> check_header(const std::string& name, const std::string& value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return is_token_char(c); }))
    return other_error("invalid header name \"" + name + "\"");
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f)
      return other_error("the value of header \"" + name + "\" holds a control character");
  }
  return std::nullopt;
}

bool add_header(curl_slist*& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list, line.c_str());
  if (!grown) return false;
  list = grown;
  return true;
}

struct Request {
  const std::string* body;  // nullptr: no body
  bool follow_redirects;
};

Sent send(const HttpClient& client, const std::string& url, const HttpHeaders& headers, const Request& request) {
  if (!client.impl) return Sent::failure(other_error("no HTTP client"));
  const HttpClientOptions& options = client.impl->options;
  if (auto problem = check_url(url, options.https_only)) return Sent::failure(*problem);
  for (const auto& [name, value] : headers) {
    if (auto problem = check_header(name, value)) return Sent::failure(*problem);
  }

  auto impl = std::make_shared<HttpResponseImpl>();
  impl->client = client.impl;
  impl->follows_redirects = request.follow_redirects;
  impl->easy = curl_easy_init();
  if (!impl->easy) return Sent::failure(other_error("libcurl could not create a transfer"));

  bool listed = true;
  if (request.body) listed = add_header(impl->request_headers, "Content-Type: application/json");
  for (const auto& [name, value] : headers) listed = listed && add_header(impl->request_headers, name + ": " + value);
  // No "Expect: 100-continue" round trip before larger bodies.
  listed = listed && add_header(impl->request_headers, "Expect:");
  if (!listed) return Sent::failure(other_error("out of memory for request headers"));

  CURL* easy = impl->easy;
  const char* protocols = options.https_only ? "https" : "http,https";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, client.impl->share);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, impl->error_text);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  // HTTP/1.1 throughout: pausing and resuming a stream is the path the pulled body relies on, and
  // libcurl's HTTP/1 handling of it is the long-proven one.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, impl->request_headers);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's tunnel reply is no head
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, receive_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, impl.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receive_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, impl.get());
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file->c_str());
  if (request.follow_redirects) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  }
  if (request.body) {
    impl->request_body = *request.body;
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, impl->request_body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(impl->request_body.size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }

  impl->multi = borrow_multi(*client.impl);
  if (!impl->multi) return Sent::failure(other_error("libcurl could not create a transfer"));
  if (curl_multi_add_handle(impl->multi, easy) != CURLM_OK) {
    curl_multi_cleanup(impl->multi);
    impl->multi = nullptr;
    return Sent::failure(other_error("libcurl could not start the transfer"));
  }

  HttpResponseImpl& state = *impl;
  if (drive_transfer(
          state, [&state] { return state.head_complete; }, /*per_read=*/false) == DriveOutcome::failed)
    return Sent::failure(*state.failure);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{static_cast<int>(status), std::move(impl)};
}

}  // namespace

Result<HttpResponse, HttpError> post_json(const HttpClient& client, const std::string& url, const std::string& body,
                                          const HttpHeaders& headers) {
  return send(client, url, headers, Request{&body, /*follow_redirects=*/false});
}

Result<HttpResponse, HttpError> get(const HttpClient& client, const std::string& url, const HttpHeaders& headers) {
  return send(client, url, headers, Request{nullptr, /*follow_redirects=*/true});
}

}  // namespace wendra::platform
