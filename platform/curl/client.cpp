// Building a client: libcurl's global set-up, the share handle and the pool of multi handles.
#include <mutex>

#include "platform/curl/transfer.hpp"

namespace wendra::platform {

namespace {

// Idle multi handles kept per client; more than this many concurrent transfers simply make
// their own and drop them afterwards.
constexpr std::size_t max_idle_multis = 8;

bool global_init_ok() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code == CURLE_OK;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<HttpClientImpl*>(user)->share_locks.at(data).lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<HttpClientImpl*>(user)->share_locks.at(data).unlock();
}

}  // namespace

HttpClientImpl::~HttpClientImpl() {
  for (CURLM* multi : idle_multis) curl_multi_cleanup(multi);
  if (share) curl_share_cleanup(share);
}

CURLM* borrow_multi(HttpClientImpl& client) {
  {
    std::lock_guard lock(client.pool_lock);
    if (!client.idle_multis.empty()) {
      CURLM* multi = client.idle_multis.back();
      client.idle_multis.pop_back();
      return multi;
    }
  }
  return curl_multi_init();
}

void return_multi(HttpClientImpl& client, CURLM* multi) {
  {
    std::lock_guard lock(client.pool_lock);
    if (client.idle_multis.size() < max_idle_multis) {
      client.idle_multis.push_back(multi);
      return;
    }
  }
  curl_multi_cleanup(multi);
}

Result<HttpClient> make_http_client(const HttpClientOptions& options) {
  using R = Result<HttpClient>;
  if (!global_init_ok()) return R::failure("libcurl could not be initialised");
  if (options.bound.count() <= 0) return R::failure("the HTTP client's time bound must be positive");
  auto impl = std::make_shared<HttpClientImpl>();
  impl->options = options;
  impl->share = curl_share_init();
  if (!impl->share) return R::failure("libcurl could not create a share handle");
  bool ok = curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, lock_share) == CURLSHE_OK &&
            curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, unlock_share) == CURLSHE_OK &&
            curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get()) == CURLSHE_OK &&
            curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
            curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok) return R::failure("libcurl could not set up its share handle");
  return HttpClient{std::move(impl)};
}

Result<HttpClient> make_http_client(std::chrono::milliseconds bound) {
  HttpClientOptions options;
  options.bound = bound;
  return make_http_client(options);
}

}  // namespace wendra::platform
