/*
 * Table tests of the pipeline's text helpers: white-space trimming, lowercasing, telling
 * slash-command keys from other text, listing placeholders, and UTF-8 checking. Each row pairs an
 * input with its expected result and streams the input on failure, so the failing row can be
 * found. The placeholder rows come from the shared JSON fixture declared below.
 */
#include <gtest/gtest.h>

#include "pipeline/slash_command.hpp"
#include "pipeline/text_rules.hpp"
#include "platform/json.hpp"

namespace wendra {
namespace fixtures {
extern const char* const placeholder_lists_json;
}
namespace {

// Unicode white space such as U+0085, U+00A0, U+1680 and U+3000 counts, and inner runs are kept.
// Zero-width space U+200B is not white space, so it survives at both ends.
TEST(TrimWhiteSpace, RemovesEveryWhiteSpaceCharacterAtBothEndsOnly) {
  struct Row {
    std::string in, out;
  };
  const std::vector<Row> rows = {
      {"  hello\t\n", "hello"},
      {"\u0085\u00A0\u1680x\u2000\u200A\u2028\u2029\u202F\u205F\u3000", "x"},
      {"\x0B\x0C\rinside  space\u00A0kept\r\n", "inside  space\u00A0kept"},
      {" \t\u3000 ", ""},
      {"", ""},
      {"\u200Bzero width is no white space\u200B", "\u200Bzero width is no white space\u200B"},
      {"  ol\u00E1 \U0001F600 ", "ol\u00E1 \U0001F600"},
  };
  for (const auto& row : rows) EXPECT_EQ(trim_white_space(row.in), row.out) << row.in;
}

// Full mappings can lengthen text: U+0130 becomes two code points. Sigma turns final only after
// other letters, so a lone capital sigma stays the ordinary small sigma.
TEST(Lowercase, UsesFullMappingsAndFinalSigmaWithoutLanguageRules) {
  struct Row {
    std::string in, out;
  };
  const std::vector<Row> rows = {
      {"EMAIL", "email"},
      {"\u0130", "i\u0307"},                                     // dotted capital I: two characters, not Turkish i
      {"I", "i"},                                                // no Turkish dotless i
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // word-final sigma
      {"\u03A3\u0391", "\u03C3\u03B1"},                          // sigma inside a word
      {"\u03A3", "\u03C3"},                                      // a lone sigma is no word end
      {"\u00C9ST\u00C1", "\u00E9st\u00E1"},
  };
  for (const auto& row : rows) EXPECT_EQ(lowercase(row.in), row.out) << row.in;
}

TEST(SlashCommandKey, TellsCandidatesFromOtherTexts) {
  struct Row {
    std::string text;
    std::optional<std::string> key;
  };
  const std::vector<Row> rows = {
      {"/Email", "email"},           {"/", ""},
      {"/em\tail", "em\tail"},       {"/em\nail", "em\nail"},
      {"/email more", std::nullopt}, {"/a/b", std::nullopt},
      {"email", std::nullopt},       {"", std::nullopt},
      {"//", std::nullopt},          {"/\u0130", "i\u0307"},
  };
  for (const auto& row : rows) EXPECT_EQ(slash_command_key(row.text), row.key) << row.text;
}

// The table the page's placeholder list is checked against too.
TEST(ExtractPlaceholders, ListsDistinctNamesInOrderOfFirstAppearance) {
  auto table = parse_json(fixtures::placeholder_lists_json);
  ASSERT_TRUE(table.has_value());
  const Json& cases = table->at("cases");
  // Without this check an empty table would let the loop pass without testing anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& row : cases) {
    auto text = row.at("text").get<std::string>();
    EXPECT_EQ(extract_placeholders(text), row.at("names").get<std::vector<std::string>>()) << text;
  }
}

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("ol\u00E1 \U0001F600"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));          // cut short
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // a surrogate
}

}  // namespace
}  // namespace wendra
