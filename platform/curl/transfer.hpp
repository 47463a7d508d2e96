#pragma once
// The libcurl state behind HttpClient and HttpResponse, and the loop that drives one transfer on
// the calling thread. Private to platform/curl.
#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.hpp"

namespace wendra::platform {

// Body bytes a response holds for its reader before the transfer is paused.
inline constexpr std::size_t read_buffer_size = 8192;

struct HttpClientImpl {
  HttpClientOptions options;
  // DNS cache and TLS sessions shared by every transfer of this client, from any thread.
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  // Idle multi handles with their connection caches: a transfer borrows one and gives it back
  // when it ends, so later requests reuse the open connections. libcurl does not support one
  // connection cache used by several threads at once, hence a pool instead of a shared cache.
  std::mutex pool_lock;
  std::vector<CURLM*> idle_multis;

  ~HttpClientImpl();
};

struct HttpResponseImpl {
  std::shared_ptr<HttpClientImpl> client;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* request_headers = nullptr;
  std::string request_body;  // libcurl reads it in place while sending
  char error_text[CURL_ERROR_SIZE] = {};
  bool follows_redirects = false;

  // Head of the latest response received (redirects and 1xx replace it).
  HttpHeaders headers;
  bool location_seen = false;
  bool head_complete = false;

  // Body bytes received and not yet handed out.
  std::string pending;
  std::size_t line_scan_from = 0;                       // no line feed in pending before this offset
  const std::function<bool()>* reader_ready = nullptr;  // set while the reader waits for bytes
  bool paused = false;
  std::uint64_t bytes_received = 0;

  bool finished = false;  // libcurl reported the transfer done
  CURLcode result = CURLE_OK;
  std::optional<HttpError> failure;  // sticky: every later read reports it again

  ~HttpResponseImpl();
};

enum class DriveOutcome { ready, ended, failed };

// Runs the transfer until `ready()` holds, the transfer has ended, or the bound has run out: with
// `per_read` the bound restarts whenever bytes arrive, otherwise it is one deadline for the wait.
// On failure `response.failure` holds why.
DriveOutcome drive_transfer(HttpResponseImpl& response, const std::function<bool()>& ready, bool per_read);

// Detaches the transfer from libcurl and gives the multi handle back to the client's pool.
void end_transfer(HttpResponseImpl& response);

// libcurl's header and write callbacks; their user pointer is the HttpResponseImpl.
std::size_t receive_header(char* data, std::size_t size, std::size_t count, void* user);
std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user);

HttpError error_from_curl(CURLcode code, const char* detail);

CURLM* borrow_multi(HttpClientImpl& client);
void return_multi(HttpClientImpl& client, CURLM* multi);

}  // namespace wendra::platform
