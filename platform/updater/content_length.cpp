/*
 * Reads a Content-Length text as a byte count: printable ASCII only, one leading '+' dropped, then
 * digits only.
 */
#include "platform/updater/content_length.hpp"

#include <algorithm>
#include <charconv>

namespace wendra::platform {

std::optional<std::uint64_t> expected_total(std::optional<std::string_view> content_length) {
  if (!content_length) return std::nullopt;
  std::string_view text = *content_length;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; })) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t total = 0;
  // from_chars fails on values beyond uint64, so "+1024" gives 1024, while a 21-digit number, ""
  // or "+" gives nullopt.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), total);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return total;
}

}  // namespace wendra::platform
