#pragma once
// The blocking HTTP client shared by every backend (libcurl underneath). A response is pulled:
// `post_json` returns once the head has arrived or the send failed, and the body is then read
// line by line (`read_body_line`), piece by piece (`read_body_piece`) or whole (`read_json_body`).
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/version.hpp"

namespace wendra::platform {

struct HttpClientImpl;
struct HttpResponseImpl;

// A cheap, copyable handle to one shared client: the same connection cache and the same bound.
struct HttpClient {
  std::shared_ptr<HttpClientImpl> impl;
};

enum class HttpErrorKind { connect, timeout, other };

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::other;
  std::string message;  // the client's own text for the failure
};

struct HttpResponse {
  int status = 0;
  std::shared_ptr<HttpResponseImpl> impl;  // the transfer; closed when the last copy goes
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The bound applies to waiting for the response head and to each read of the body.
inline constexpr std::chrono::milliseconds shared_client_bound{60'000};
inline constexpr std::chrono::milliseconds default_client_bound{30'000};

// Builds a client whose waits are bounded by `bound`. Fails when libcurl cannot be set up.
[[nodiscard]] Result<HttpClient> make_http_client(std::chrono::milliseconds bound);

// POST with a JSON body (Content-Type: application/json) and extra headers. A URL that does not
// parse, or a header value that cannot be sent (line breaks, NUL), fails before anything is sent.
[[nodiscard]] Result<HttpResponse, HttpError> post_json(const HttpClient& client, const std::string& url,
                                                        const std::string& body, const HttpHeaders& headers = {});

// GET with extra headers; used by the updater.
[[nodiscard]] Result<HttpResponse, HttpError> get(const HttpClient& client, const std::string& url,
                                                  const HttpHeaders& headers = {});

// A response header (case-insensitive name), as received.
std::optional<std::string> response_header(const HttpResponse& response, std::string_view name);

// The longest body line `read_body_line` hands out, and the largest body `read_json_body` takes
// unless told otherwise: past them the reading fails rather than holding ever more memory.
inline constexpr std::size_t max_body_line_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t max_json_body_bytes = 8 * 1024 * 1024;

// One read of the body: the next line or piece in `text`, or, with `ended`, the body's clean end
// (then `text` is empty and the connection has gone back to the client's pool).
struct BodyRead {
  std::string text;
  bool ended = false;
};

// The next line of the body, without its line feed and one carriage return before it; the last
// line counts without a line feed. Lines pass through an 8,192-byte read buffer. Fails when a
// read fails: a transport error, the bound ran out, or a line longer than `max_body_line_bytes`
// (which ends the transfer).
[[nodiscard]] Result<BodyRead, HttpError> read_body_line(HttpResponse& response);

// The next piece of the body as it arrived (at most the read buffer's size); fails as
// `read_body_line` does.
[[nodiscard]] Result<BodyRead, HttpError> read_body_piece(HttpResponse& response);

// The whole remaining body parsed as one JSON value. Fails when it cannot be read or parsed, or
// when it is longer than `max_bytes` (then it is not held past that size and the transfer ends).
[[nodiscard]] Result<Json, HttpError> read_json_body(HttpResponse& response,
                                                     std::size_t max_bytes = max_json_body_bytes);

// The failure that ended the reading of the body, if one did: nullopt while the body reads
// cleanly and after its clean end.
std::optional<HttpError> response_failure(const HttpResponse& response);

// Ends the transfer; the remaining body is dropped.
void close_response(HttpResponse& response);

inline bool is_connect_error(const HttpError& error) { return error.kind == HttpErrorKind::connect; }
inline bool is_timeout_error(const HttpError& error) { return error.kind == HttpErrorKind::timeout; }

// Test and updater settings of a client that the shared one never changes.
struct HttpClientOptions {
  std::chrono::milliseconds bound = default_client_bound;
  std::optional<std::string> ca_file;  // extra trusted authorities (tests trust their own CA)
  bool https_only = false;             // refuse plain-HTTP addresses and redirects
  std::string user_agent = std::string("Wendra/") + program_version;
};
[[nodiscard]] Result<HttpClient> make_http_client(const HttpClientOptions& options);

}  // namespace wendra::platform
