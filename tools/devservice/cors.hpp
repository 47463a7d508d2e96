// Cross-origin answers for the desktop page (wendra-app://localhost) and for
// the page's development server and browser tests on the loopback address.
#pragma once

#include <string>

#include <httplib.h>

namespace devservice {

bool is_allowed_origin(const std::string& origin);

// Adds the CORS headers to any answer whose request came from an allowed origin.
void add_cors_headers(const httplib::Request& req, httplib::Response& res);

// Answers a preflight request (OPTIONS) for any path.
void answer_preflight(const httplib::Request& req, httplib::Response& res);

}  // namespace devservice
