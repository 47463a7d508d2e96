#pragma once
#include <cstdint>
#include <vector>

namespace wendra {

inline constexpr unsigned default_icon_size = 32;
// 32 x 32 RGBA, rows top to bottom, every pixel opaque.
const std::vector<std::uint8_t>& default_window_icon_rgba();

}  // namespace wendra
