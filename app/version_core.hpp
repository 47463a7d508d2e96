#pragma once
// The program's own version, "major.minor.patch", read at compile time: the version is a build
// setting, so one that does not read stops the build instead of failing at start-up.
#include <limits>
#include <optional>
#include <string_view>

namespace wendra {

struct VersionCore {
  unsigned major = 0, minor = 0, patch = 0;
};

// Three runs of decimal digits joined by dots and nothing else; nullopt for anything else or for
// a number that does not fit in `unsigned`.
constexpr std::optional<VersionCore> read_version_core(std::string_view text) {
  VersionCore version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  std::size_t at = 0;
  for (int index = 0; index < 3; ++index) {
    if (index > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    std::size_t start = at;
    unsigned value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      unsigned digit = static_cast<unsigned>(text[at] - '0');
      if (value > (std::numeric_limits<unsigned>::max() - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    if (at == start) return std::nullopt;
    *parts[index] = value;
  }
  if (at != text.size()) return std::nullopt;
  return version;
}

}  // namespace wendra
