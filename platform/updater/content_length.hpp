#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace wendra::platform {

// The expected size of a download from its Content-Length value: printable text reading as an
// unsigned decimal number, a leading "+" allowed. nullopt (unknown) for anything else.
std::optional<std::uint64_t> expected_total(std::optional<std::string_view> content_length);

}  // namespace wendra::platform
