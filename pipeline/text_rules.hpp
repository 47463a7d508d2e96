#pragma once
// Plain text rules of the pipeline: trimming a capture, the lowercase form used for matching
// slash commands, UTF-8 validity of a stream line, and the placeholders of a command's text.
#include <string>
#include <string_view>
#include <vector>

namespace wendra {

// Removes every leading and trailing character with the Unicode White_Space property.
std::string trim_white_space(std::string_view text);

// The default full lowercase mapping with the Final_Sigma context and no language rules
// (U+0130 becomes "i" + U+0307; a word-final capital sigma becomes U+03C2).
std::string lowercase(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The distinct names between "{" and the next "}", left to right without overlap, in order of
// first appearance; "{}" names nothing, and a "{" without a later "}" starts nothing.
std::vector<std::string> extract_placeholders(std::string_view text);

}  // namespace wendra
