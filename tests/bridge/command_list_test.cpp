/*
 * Table-driven tests for read_command_list. Each case gives JSON text and either the exact
 * commands it must read or the exact error text. A command may be a three-element array in the
 * order id, trigger, template, or an object with those keys. Unknown object keys are ignored,
 * while missing keys, wrong lengths and non-string values fail the whole list. Error wording is
 * compared literally, so any change to the reader's messages breaks these cases.
 */
#include <gtest/gtest.h>

#include "bridge/command_list.hpp"

namespace wendra {
namespace {

// A null failure means the read must succeed and equal commands. Otherwise commands is unused.
struct ListCase {
  const char* json;
  std::vector<Command> commands;  // when it reads
  const char* failure;            // when it does not
};

class CommandListReading : public ::testing::TestWithParam<ListCase> {};

// The ASSERT comes first, so value() is read only from a successful result. error() is read only
// from a failed one, or when streamed after an assertion has already failed.
TEST_P(CommandListReading, ReadsWholeOrFailsWithExactText) {
  const ListCase& c = GetParam();
  auto result = read_command_list(Json::parse(c.json));
  if (c.failure) {
    ASSERT_FALSE(result) << c.json;
    EXPECT_EQ(result.error(), c.failure) << c.json;
  } else {
    ASSERT_TRUE(result) << c.json << ": " << result.error();
    EXPECT_EQ(result.value(), c.commands) << c.json;
  }
}

// Unknown keys are skipped whatever their type, including null and objects. Empty strings are
// valid values. Key names are case-sensitive, so "Id" leaves `id` missing. A short array reports
// its length against "3 elements", while a long one reports "expected fewer elements in array",
// with 4 and 5 treated alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandListReading,
    ::testing::Values(
        ListCase{"[]", {}, nullptr}, ListCase{R"([["7","hi","Hello {name}"]])", {{"7", "hi", "Hello {name}"}}, nullptr},
        ListCase{R"([{"id":"1","trigger":"email","template":"Oi","category":null,"description":{"x":1}}])",
                 {{"1", "email", "Oi"}},
                 nullptr},
        ListCase{R"([{"id":"","trigger":"","template":""},["a","b","c"]])", {{"", "", ""}, {"a", "b", "c"}}, nullptr},
        ListCase{R"({"id":"1"})", {}, "invalid type: map, expected a sequence"},
        ListCase{R"("email")", {}, "invalid type: string \"email\", expected a sequence"},
        ListCase{"null", {}, "invalid type: null, expected a sequence"},
        ListCase{R"(["email"])", {}, "invalid type: string \"email\", expected struct Command"},
        ListCase{R"([7])", {}, "invalid type: integer `7`, expected struct Command"},
        ListCase{R"([true])", {}, "invalid type: boolean `true`, expected struct Command"},
        ListCase{R"([null])", {}, "invalid type: null, expected struct Command"},
        ListCase{R"([[]])", {}, "invalid length 0, expected struct Command with 3 elements"},
        ListCase{R"([["a"]])", {}, "invalid length 1, expected struct Command with 3 elements"},
        ListCase{R"([["a","b"]])", {}, "invalid length 2, expected struct Command with 3 elements"},
        ListCase{R"([["a","b","c","d"]])", {}, "invalid length 4, expected fewer elements in array"},
        ListCase{R"([["a","b","c",5,6]])", {}, "invalid length 5, expected fewer elements in array"},
        ListCase{R"([[5]])", {}, "invalid type: integer `5`, expected a string"},
        ListCase{R"([["a",null,"c"]])", {}, "invalid type: null, expected a string"},
        ListCase{R"([{"trigger":"t","template":"x"}])", {}, "missing field `id`"},
        ListCase{R"([{}])", {}, "missing field `id`"},
        ListCase{R"([{"Id":"1","trigger":"t","template":"x"}])", {}, "missing field `id`"},
        ListCase{R"([{"id":"1","template":"x"}])", {}, "missing field `trigger`"},
        ListCase{R"([{"id":"1","trigger":"t"}])", {}, "missing field `template`"},
        ListCase{R"([{"id":1,"trigger":"t","template":"x"}])", {}, "invalid type: integer `1`, expected a string"},
        // Value faults are found during the walk in byte order, missing fields after it.
        ListCase{R"([{"trigger":2,"template":"x"}])", {}, "invalid type: integer `2`, expected a string"},
        ListCase{
            R"([{"id":"1","trigger":2,"template":3.5}])", {}, "invalid type: floating point `3.5`, expected a string"},
        // The first failing element decides; the good ones before it are dropped.
        ListCase{R"([["a","b","c"],["d","e","f"],{"trigger":"t","template":"x"}])", {}, "missing field `id`"}));

}  // namespace
}  // namespace wendra
