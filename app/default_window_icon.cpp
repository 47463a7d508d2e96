#include "app/default_window_icon.hpp"

#include <cmath>

namespace wendra {

// The near-black square with the light-blue mark, drawn once into raw pixels: a ring with a
// bright core, so it reads at tray size.
const std::vector<std::uint8_t>& default_window_icon_rgba() {
  static const std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> rgba(default_icon_size * default_icon_size * 4);
    for (unsigned y = 0; y < default_icon_size; ++y) {
      for (unsigned x = 0; x < default_icon_size; ++x) {
        double dx = x + 0.5 - 16.0, dy = y + 0.5 - 16.0;
        double r = std::sqrt(dx * dx + dy * dy);
        // Background #0A0A0F; mark towards #79F0FF.
        double mark = 0.0;
        if (r < 4.0) mark = 1.0;
        else if (r > 7.5 && r < 10.5) mark = 0.85;
        else if (r >= 10.5 && r < 11.5) mark = 0.4;
        std::uint8_t* px = &rgba[(y * default_icon_size + x) * 4];
        px[0] = static_cast<std::uint8_t>(0x0A + mark * (0x79 - 0x0A));
        px[1] = static_cast<std::uint8_t>(0x0A + mark * (0xF0 - 0x0A));
        px[2] = static_cast<std::uint8_t>(0x0F + mark * (0xFF - 0x0F));
        px[3] = 0xFF;
      }
    }
    return rgba;
  }();
  return pixels;
}

}  // namespace wendra
