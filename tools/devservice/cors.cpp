#include "cors.hpp"

#include <algorithm>
#include <cctype>

namespace devservice {

namespace {

bool is_loopback_http_origin(const std::string& origin, const std::string& host_prefix) {
  if (origin.rfind(host_prefix, 0) != 0) return false;
  const std::string rest = origin.substr(host_prefix.size());
  if (rest.empty()) return true;
  if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

bool is_allowed_origin(const std::string& origin) {
  return origin == "wendra-app://localhost" || is_loopback_http_origin(origin, "http://localhost") ||
         is_loopback_http_origin(origin, "http://127.0.0.1");
}

void add_cors_headers(const httplib::Request& req, httplib::Response& res) {
  // Set before the origin check, so caches keep answers for different origins apart.
  res.set_header("Vary", "Origin");
  const std::string origin = req.get_header_value("Origin");
  if (!is_allowed_origin(origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
}

void answer_preflight(const httplib::Request& req, httplib::Response& res) {
  // A disallowed origin still gets 204, only without the allow headers, so the browser blocks the
  // real request.
  res.status = 204;
  if (!is_allowed_origin(req.get_header_value("Origin"))) return;
  res.set_header("Access-Control-Allow-Methods", "GET, POST, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "authorization, content-type");
  res.set_header("Access-Control-Max-Age", "600");
  if (req.has_header("Access-Control-Request-Private-Network"))
    res.set_header("Access-Control-Allow-Private-Network", "true");
}

}  // namespace devservice
