#pragma once
// JSON as the native side reads and writes it: nlohmann-json with std::map objects, so keys
// always come out in byte order, written compact with non-ASCII characters as they are.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace wendra {

using Json = nlohmann::json;

// Parses one JSON value; white space around it is allowed, anything else after it is a failure,
// and so is nesting deeper than `max_depth` levels.
std::optional<Json> parse_json(std::string_view text, int max_depth = 128);

// Compact UTF-8 text; invalid UTF-8 inside strings is replaced rather than thrown on.
std::string to_json_text(const Json& value);

// "string \"abc\"", "integer `7`" ... : how the reader names a value it did not expect.
std::string describe_json_value(const Json& value);

// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& found, std::string_view expected);

}  // namespace wendra
