// Small helpers for JSON answers and for reading request bodies strictly.
#pragma once

#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace devservice {

void send_json(httplib::Response& res, int status, const nlohmann::json& body);
void send_error(httplib::Response& res, int status, const std::string& message);

// The body as a JSON object; otherwise answers 400 and returns nothing.
std::optional<nlohmann::json> read_json_object(const httplib::Request& req,
                                               httplib::Response& res);

// A required text field; otherwise answers 400 and returns nothing.
std::optional<std::string> required_string(const nlohmann::json& body, const char* key,
                                           httplib::Response& res);

// An optional text field: absent gives `fallback`; present but not a text
// answers 400 and sets `ok` false.
std::string optional_string(const nlohmann::json& body, const char* key,
                            const std::string& fallback, bool& ok, httplib::Response& res);

}  // namespace devservice
