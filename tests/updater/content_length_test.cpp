/*
 * Checks expected_total, which turns an optional Content-Length value into a byte total. Plain
 * decimal digits give a total, with or without a leading plus, up to the largest 64-bit value.
 * Anything else gives none, including that value plus one.
 */
#include <gtest/gtest.h>

#include "platform/updater/content_length.hpp"

namespace wendra::platform {
namespace {

TEST(ContentLength, ReadsUnsignedDecimalsOnly) {
  struct Case {
    std::optional<std::string_view> header;
    std::optional<std::uint64_t> total;
  };
  const Case cases[] = {
      {"1234", 1234},
      {"+1234", 1234},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"12 ", std::nullopt},
      {"1,234", std::nullopt},
      {"0x10", std::nullopt},
      {"abc", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {std::string_view("12\x01", 3), std::nullopt},
      {"\xc2\xb9\xc2\xb2", std::nullopt},
  };
  // A failing case is reported with its header, or "(none)".
  for (const Case& c : cases) EXPECT_EQ(expected_total(c.header), c.total) << c.header.value_or("(none)");
}

}  // namespace
}  // namespace wendra::platform
