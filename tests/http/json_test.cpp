/*
 * Checks the JSON parser's limits and strictness and the two ways values are turned into text.
 * parse_json is expected to accept nesting up to 128 levels, or a limit passed as a second
 * argument. It must allow only JSON white space around a single value, and reject a NUL byte or a
 * byte order mark anywhere outside an escaped string. to_json_text must give compact text with
 * sorted keys and replace invalid UTF-8, while describe_json_value and invalid_type give the
 * kind-and-value wording used in type errors.
 */
#include <gtest/gtest.h>

#include "platform/json.hpp"

namespace wendra {
namespace {

// Depth counts the opening brackets: depth 3 gives "[[[]]]", three arrays each inside the one
// before.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The default limit is 128 levels: 128 arrays parse and 129 fail, and 129 nested objects fail the
// same way. An explicit limit of 3 accepts three arrays and refuses four.
TEST(ParseJson, NestingUpToTheLimitParsesAndOneMoreFails) {
  EXPECT_TRUE(parse_json(nested_arrays(128)).has_value());
  EXPECT_FALSE(parse_json(nested_arrays(129)).has_value());
  std::string objects;
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  objects += "1" + std::string(129, '}');
  EXPECT_FALSE(parse_json(objects).has_value());
  EXPECT_TRUE(parse_json(nested_arrays(3), 3).has_value());
  EXPECT_FALSE(parse_json(nested_arrays(4), 3).has_value());
}

TEST(ParseJson, WhiteSpaceAroundIsAllowedAndAnythingElseFails) {
  struct Case {
    std::string text;
    bool parses;
  };
  // The failing cases are trailing text, two values back to back, empty input, white space alone,
  // an unclosed object and a cut-short literal.
  const Case cases[] = {
      {" \t\r\n{\"chunk\":\"a\"} \n", true},
      {"\"x\"", true},
      {"{\"chunk\":\"a\"} x", false},
      {"{\"a\":1}{\"a\":2}", false},
      {"", false},
      {"   ", false},
      {"{\"a\":1", false},
      {"nul", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_json(c.text).has_value(), c.parses) << c.text;
  EXPECT_EQ(parse_json(" {\"chunk\":\"Hel\"} ")->at("chunk"), "Hel");
}

TEST(ParseJson, ANulByteIsNoEndOfInputAndAByteOrderMarkIsNoWhiteSpace) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    bool parses;
  };
  // The s suffix keeps each embedded NUL inside the std::string. Without it the literal would end
  // at the first NUL, and the first case would shrink to a valid object.
  const Case cases[] = {
      {"{\"a\":1}\0"s, false},
      {"{\"a\":1}\0{\"a\":2}"s, false},
      {"{\"a\":1} \0 x"s, false},
      {"\0"s, false},
      {"\0{\"a\":1}"s, false},
      {"[1,\0 2]"s, false},
      {"\"a\0b\""s, false},
      {"\xEF\xBB\xBF{\"a\":1}", false},
      {" \xEF\xBB\xBF{\"a\":1}", false},
      {"{\"a\":1}\xEF\xBB\xBF", false},
      {"\"\\u0000\"", true},  // an escaped NUL inside a string is a character like any other
      {"\"\xEF\xBB\xBF\"", true},
      {"{\"a\":1} \t\r\n", true},
  };
  for (const auto& c : cases) {
    // PrintToString makes NUL and byte order mark bytes visible when a case fails.
    EXPECT_EQ(parse_json(c.text).has_value(), c.parses) << ::testing::PrintToString(c.text);
  }
}

TEST(ToJsonText, CompactWithSortedKeysAndNonAsciiAsIs) {
  Json value = {{"text", "olá \"x\""}, {"orgId", "o1"}, {"n", {1, 2.5, nullptr, true}}};
  EXPECT_EQ(to_json_text(value), "{\"n\":[1,2.5,null,true],\"orgId\":\"o1\",\"text\":\"olá \\\"x\\\"\"}");
  // The lone 0xFF byte is not valid UTF-8. The expected output has it as EF BF BD, the UTF-8
  // encoding of the replacement character.
  EXPECT_EQ(to_json_text(Json("a\xff"
                              "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");  // replaced, not thrown
}

TEST(DescribeJsonValue, NamesKindAndValue) {
  struct Case {
    Json value;
    std::string text;
  };
  // Integers and floating point numbers are told apart even when equal in value: 2.0 keeps its
  // ".0". Strings are quoted and escaped, while arrays and objects are named without their
  // contents.
  const Case cases[] = {
      {Json("abc"), "string \"abc\""},
      {Json("a\"b\n"), "string \"a\\\"b\\n\""},
      {Json(7), "integer `7`"},
      {Json(-7), "integer `-7`"},
      {Json(1.5), "floating point `1.5`"},
      {Json(2.0), "floating point `2.0`"},
      {Json(true), "boolean `true`"},
      {Json(false), "boolean `false`"},
      {Json(nullptr), "null"},
      {Json::array({1}), "sequence"},
      {Json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_json_value(c.value), c.text);
  // invalid_type puts the description of the value before the wording of what was expected.
  EXPECT_EQ(invalid_type(Json(7), "a string"), "invalid type: integer `7`, expected a string");
}

}  // namespace
}  // namespace wendra
