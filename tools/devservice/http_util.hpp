// Small helpers for JSON answers and for reading request bodies strictly.
#pragma once

#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace devservice {

// The longest text a request may give one field (stored or not): past it the request is refused
// with 413, so no single request grows the store by more than a few such texts.
constexpr size_t kMaxFieldBytes = 64 * 1024;

// Whether a field of `size` bytes fits the bound; otherwise answers 413 naming `key`.
bool field_fits(const std::string& key, size_t size, httplib::Response& res);

void send_json(httplib::Response& res, int status, const nlohmann::json& body);
void send_error(httplib::Response& res, int status, const std::string& message);

// The body as a JSON object; otherwise answers 400 and returns nothing.
std::optional<nlohmann::json> read_json_object(const httplib::Request& req, httplib::Response& res);

// A required text field of at most kMaxFieldBytes; otherwise answers 400 (413 when too long)
// and returns nothing.
std::optional<std::string> required_string(const nlohmann::json& body, const char* key, httplib::Response& res);

// An optional text field: absent gives `fallback`; present but not a text
// answers 400, longer than kMaxFieldBytes 413, and sets `ok` false.
std::string optional_string(const nlohmann::json& body, const char* key, const std::string& fallback, bool& ok,
                            httplib::Response& res);

}  // namespace devservice
