/*
 * Parses semantic version strings into SemanticVersion and orders two of them. Parsing first
 * removes the build metadata after the first '+', then the pre-release after the first '-' in what
 * is left. The remaining core must be exactly three dot-separated numbers. Each part is checked
 * with small digit and identifier helpers. Comparison goes by major, minor and patch, then by
 * pre-release, where a version with no pre-release ranks above one that has one.
 */
#include "platform/updater/version_order.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace wendra::platform {

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Always returns at least one part. Empty input gives one empty part, and "1..2" gives "1", "" and
// "2". Callers that reject empty parts therefore also reject doubled, leading or trailing dots.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

std::optional<unsigned> read_number(std::string_view text) {
  // Leading zeros are rejected before conversion, so "01" fails while "0" passes. from_chars then
  // rejects values that do not fit in unsigned.
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool valid_identifiers(std::string_view text, bool numbers_without_leading_zero) {
  for (std::string_view part : split_dots(text)) {
    if (!is_identifier(part)) return false;
    // Only pre-release identifiers (flag true) forbid leading zeros, and only in all-digit parts.
    // "01" fails there, while "0a" and build's "01" pass.
    if (numbers_without_leading_zero && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
  }
  return true;
}

// Numeric identifiers compare as numbers and come before alphanumeric ones, which compare in
// ASCII order; the longer list wins when one is a prefix of the other.
int compare_pre_release(std::string_view a, std::string_view b) {
  auto left = split_dots(a), right = split_dots(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    bool left_number = is_digits(left[i]), right_number = is_digits(right[i]);
    if (left_number && right_number) {
      // For digit runs without leading zeros, as parsing ensures, the longer run is the larger
      // number. "9" against "10" gives -1 without any conversion, so large identifiers cannot
      // overflow.
      if (left[i].size() != right[i].size()) return left[i].size() < right[i].size() ? -1 : 1;
      if (int order = left[i].compare(right[i])) return order;
    } else if (left_number != right_number) {
      return left_number ? -1 : 1;
    } else if (int order = left[i].compare(right[i])) {
      return order < 0 ? -1 : 1;
    }
  }
  if (left.size() == right.size()) return 0;
  // With all shared parts equal, the longer list wins. "alpha" against "alpha.1" gives -1.
  return left.size() < right.size() ? -1 : 1;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  SemanticVersion version;
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The hyphen is searched for only after the build part is cut off, so "1.0.0+b-1" has no
  // pre-release. Later hyphens stay in the pre-release: "1.0.0-rc-1" gives "rc-1".
  std::size_t hyphen = text.find('-');
  if (hyphen != std::string_view::npos) {
    std::string_view pre = text.substr(hyphen + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    version.pre_release = std::string(pre);
    text = text.substr(0, hyphen);
  }
  auto core = split_dots(text);
  if (core.size() != 3) return std::nullopt;
  auto major = read_number(core[0]), minor = read_number(core[1]), patch = read_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release comes after its own pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    if (a.pre_release.empty() == b.pre_release.empty()) return 0;
    // 1.0.0 against 1.0.0-rc.1 gives 1.
    return a.pre_release.empty() ? 1 : -1;
  }
  return compare_pre_release(a.pre_release, b.pre_release);
}

}  // namespace wendra::platform
