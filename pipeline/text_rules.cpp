#include "pipeline/text_rules.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace wendra {

namespace {

// Decodes the character at `offset` and moves past it; a malformed sequence decodes as a
// negative value, which has no White_Space property.
UChar32 next_character(std::string_view text, int32_t& offset) {
  UChar32 character;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), character);
  return character;
}

bool is_white_space(UChar32 character) { return character >= 0 && u_isUWhiteSpace(character); }

}  // namespace

std::string trim_white_space(std::string_view text) {
  int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    if (!is_white_space(next_character(text, next))) break;
    start = next;
  }
  // Scan forward once more to find where the last run of white space begins.
  int32_t end = start;
  int32_t offset = start;
  while (offset < length) {
    UChar32 character = next_character(text, offset);
    if (!is_white_space(character)) end = offset;
  }
  return std::string(text.substr(start, end - start));
}

std::string lowercase(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  unicode.toUTF8String(lowered);
  return lowered;
}

bool is_valid_utf8(std::string_view bytes) {
  int32_t offset = 0;
  int32_t length = static_cast<int32_t>(bytes.size());
  while (offset < length) {
    if (next_character(bytes, offset) < 0) return false;
  }
  return true;
}

std::vector<std::string> extract_placeholders(std::string_view text) {
  // The braces are ASCII, and no byte of a multi-byte UTF-8 sequence is ASCII, so scanning bytes
  // finds the same stretches as scanning characters.
  std::vector<std::string> names;
  std::size_t position = 0;
  for (;;) {
    std::size_t open = text.find('{', position);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    std::string name(text.substr(open + 1, close - open - 1));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    position = close + 1;
  }
  return names;
}

}  // namespace wendra
