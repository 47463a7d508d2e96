/*
 * Tests semantic version parsing and ordering: a leading "v" is accepted with core numbers and
 * both labels read apart, malformed texts are refused, and comparison follows precedence along a
 * chain of versions.
 */
#include <gtest/gtest.h>

#include "platform/updater/version_order.hpp"

namespace wendra::platform {
namespace {

// A failed parse is reported with its text and yields a default version, so the test goes on to
// its other checks.
SemanticVersion version(const char* text) {
  auto parsed = parse_semantic_version(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(SemanticVersion{});
}

TEST(VersionOrder, ReadsCoreAndLabels) {
  auto parsed = version("v1.20.3-rc.1+build.7");
  EXPECT_EQ(parsed.major, 1u);
  EXPECT_EQ(parsed.minor, 20u);
  EXPECT_EQ(parsed.patch, 3u);
  EXPECT_EQ(parsed.pre_release, "rc.1");
  EXPECT_EQ(parsed.build, "build.7");
}

TEST(VersionOrder, RefusesWhatIsNoSemanticVersion) {
  // Refused cases include leading zeros in a number or numeric pre-release part, empty labels or
  // parts, a non-ASCII character, a leading space and an eleven-digit major.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
                           "1.2.3-ä", " 1.2.3", "99999999999.0.0"})
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << text;
}

// Each version comes before the next one.
TEST(VersionOrder, FollowsSemanticVersionPrecedence) {
  // Numeric parts compare as numbers (beta.2 before beta.11, 0.2 before 0.10), and a pre-release
  // comes before its release.
  const char* ordered[] = {"0.0.9",      "0.1.0-alpha",  "0.1.0-alpha.1", "0.1.0-alpha.beta",
                           "0.1.0-beta", "0.1.0-beta.2", "0.1.0-beta.11", "0.1.0-rc.1",
                           "0.1.0",      "0.1.1",        "0.2.0",         "0.10.0",
                           "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(compare_versions(version(ordered[i]), version(ordered[i + 1])), 0)
        << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(version(ordered[i + 1]), version(ordered[i])), 0)
        << ordered[i + 1] << " > " << ordered[i];
  }
  // Build labels take no part in precedence.
  EXPECT_EQ(compare_versions(version("0.1.0+a"), version("0.1.0+b")), 0);
}

}  // namespace
}  // namespace wendra::platform
