// Driving one transfer on the calling thread: the callbacks that fill the response, the wait
// loop with its bound, and the mapping of libcurl's failures onto the client's error kinds.
#include "platform/curl/transfer.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace wendra::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Leading spaces and tabs are stripped, and trailing spaces, tabs, CR and LF, so a raw header line
// such as "Name:  value\r\n" yields "value" after the colon.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// ASCII case-insensitive comparison with the lengths checked first; the cast to unsigned char
// keeps std::tolower defined for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Only these statuses, together with a Location header, make libcurl send a further request, so
// their head is not the final one; 300 and 304 are not in the set.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Drains every queued message, but only a DONE for this response's own easy handle sets finished
// and result; messages for any other handle are dropped.
void collect_finished(HttpResponseImpl& response) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(response.multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == response.easy) {
      response.finished = true;
      response.result = message->data.result;
    }
  }
}

}  // namespace

// Called once per header line, including each status line and the blank line that ends a head. A
// status line starts a new head and discards the previous headers, so after a followed redirect or
// a 1xx reply only the final head remains. Lines that are neither status, blank nor "name: value"
// are ignored.
std::size_t receive_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& response = *static_cast<HttpResponseImpl*>(user);
  std::size_t length = size * count;
  // Header bytes count as received too, so with per_read the bound in drive_transfer also restarts
  // while a head arrives.
  response.bytes_received += length;
  if (response.head_complete) return length;  // trailers of a chunked body
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    response.headers.clear();
    response.location_seen = false;
  } else if (trim(line).empty()) {
    long status = 0;
    // At the blank line the response code is that of the head just ended, which decides whether
    // another head follows.
    curl_easy_getinfo(response.easy, CURLINFO_RESPONSE_CODE, &status);
    bool interim = status >= 100 && status < 200;
    bool will_follow = response.follows_redirects && is_followed_redirect(status) && response.location_seen;
    // A 1xx head, or a redirect libcurl will follow because Location was seen, is followed by
    // another head, so the head stays open for it.
    if (!interim && !will_follow) response.head_complete = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view name = trim(line.substr(0, colon));
    if (same_name(name, "location")) response.location_seen = true;
    response.headers.emplace_back(std::string(name), std::string(trim(line.substr(colon + 1))));
  }
  return length;
}

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& response = *static_cast<HttpResponseImpl*>(user);
  std::size_t length = size * count;
  // Pending bytes beyond the read buffer wait in libcurl (the transfer pauses) unless the reader
  // still needs them: a line longer than the buffer, or the whole body for JSON.
  bool needed = response.reader_ready && !(*response.reader_ready)();
  // With no reader waiting, or a reader already satisfied, a chunk is refused once pending holds
  // read_buffer_size (8192) bytes, and libcurl delivers it again after the pause. Below that, the
  // whole chunk is appended: 8000 pending plus a 16384-byte chunk gives 24384.
  if (!needed && response.pending.size() >= read_buffer_size) {
    response.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  response.pending.append(data, length);
  // Only accepted bytes are counted; a refused chunk counts when it is delivered again.
  response.bytes_received += length;
  return length;
}

// Failures while reaching the peer (name lookup, connect, TLS handshake, certificate check, proxy)
// map to connect, a libcurl timeout to timeout, and every other code to other. The message prefers
// libcurl's error buffer and uses the generic text when the buffer is null or empty.
HttpError error_from_curl(CURLcode code, const char* detail) {
  HttpError error;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_PROXY: error.kind = HttpErrorKind::connect; break;
    case CURLE_OPERATION_TIMEDOUT: error.kind = HttpErrorKind::timeout; break;
    default: error.kind = HttpErrorKind::other;
  }
  error.message = detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
  return error;
}

DriveOutcome drive_transfer(HttpResponseImpl& response, const std::function<bool()>& ready, bool per_read) {
  // A stored failure ends every later call at once, without touching the transfer.
  if (response.failure) return DriveOutcome::failed;
  const auto bound = response.client->options.bound;
  auto deadline = Clock::now() + bound;
  std::uint64_t seen = response.bytes_received;
  for (;;) {
    // Checked first on every pass, so bytes already in pending satisfy the reader without any
    // network work.
    if (ready()) return DriveOutcome::ready;
    if (response.finished) {
      if (response.result == CURLE_OK) return DriveOutcome::ended;
      response.failure = error_from_curl(response.result, response.error_text);
      return DriveOutcome::failed;
    }
    if (!response.easy) {
      response.failure = HttpError{HttpErrorKind::other, "the response was closed"};
      return DriveOutcome::failed;
    }
    // A paused transfer resumes only while a reader waits; the loop then starts over, since
    // resuming may call receive_body at once and make ready() true.
    if (response.paused && response.reader_ready) {
      response.paused = false;
      curl_easy_pause(response.easy, CURLPAUSE_CONT);  // may hand over held bytes at once
      continue;
    }
    int running = 0;
    CURLMcode code = curl_multi_perform(response.multi, &running);
    if (code != CURLM_OK) {
      response.failure = HttpError{HttpErrorKind::other, curl_multi_strerror(code)};
      return DriveOutcome::failed;
    }
    collect_finished(response);
    // Progress was made, so the loop returns through the checks at its top instead of waiting.
    if (ready() || response.finished) continue;
    auto now = Clock::now();
    // With per_read, any new header or body byte pushes the deadline a full bound ahead, so a slow
    // but steady stream never times out; otherwise the deadline from the start holds.
    if (per_read && response.bytes_received != seen) {
      seen = response.bytes_received;
      deadline = now + bound;
    }
    if (now >= deadline) {
      response.failure =
          HttpError{HttpErrorKind::timeout, std::string(response.head_complete ? "no body data" : "no response") +
                                                " within " + std::to_string(bound.count()) + " ms"};
      return DriveOutcome::failed;
    }
    // The extra millisecond makes up for truncation: 0.4 ms left gives 0 + 1 = 1 ms rather than a
    // zero wait. The wait is capped at 1000 ms, so 2500 ms left still polls for 1000.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    curl_multi_poll(response.multi, nullptr, 0, static_cast<int>(std::min<long long>(wait, 1000)), nullptr);
  }
}

// The easy handle leaves the multi handle before it is cleaned up, and the header list is freed
// only after that. The multi handle goes back to the client's pool for reuse, or is destroyed when
// there is no client. Each pointer is nulled, so a second call does nothing.
void end_transfer(HttpResponseImpl& response) {
  if (response.easy) {
    if (response.multi) curl_multi_remove_handle(response.multi, response.easy);
    curl_easy_cleanup(response.easy);
    response.easy = nullptr;
  }
  if (response.request_headers) {
    curl_slist_free_all(response.request_headers);
    response.request_headers = nullptr;
  }
  if (response.multi) {
    if (response.client) return_multi(*response.client, response.multi);
    else curl_multi_cleanup(response.multi);
    response.multi = nullptr;
  }
  response.pending.clear();
  response.line_scan_from = 0;
}

// Ending in the destructor releases the libcurl handles even if no read ran the transfer to its
// end.
HttpResponseImpl::~HttpResponseImpl() { end_transfer(*this); }

}  // namespace wendra::platform
