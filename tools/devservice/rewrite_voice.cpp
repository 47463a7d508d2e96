/*
 * Builds a fixed, predictable rewrite of a text and turns it into event-stream lines.
 * rewrite_with_voice runs each glossary pair in order through replace_word, so a later pair sees
 * the output of the earlier ones. It then capitalises the result, ends it with a full stop and
 * adds the sign-off. split_into_chunks cuts text into pieces that join back into the input.
 * stream_lines wraps those pieces as `data:` JSON lines, with the fault switches deciding what is
 * added or cut.
 */
#include "rewrite_voice.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace devservice {

namespace {

// Word characters for the glossary: ASCII letters and digits, and every
// byte of a multi-byte UTF-8 sequence (so accented words stay whole).
bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Scans left to right and tries a match only at a word start, and the match must end at a word
// boundary: with from "cat", the "cat" in "concat" and "cats" is kept. Replaced text is not
// scanned again, and only the first letter is varied, so "CAT" never matches.
std::string replace_word(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  const std::string from_cap = capitalised(from);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool at_start = i == 0 || !is_word_byte(static_cast<unsigned char>(text[i - 1]));
    if (at_start) {
      // The lowercase form is tried first; when `from` already starts with a capital or a
      // non-letter, from_cap equals it and the first candidate wins.
      for (const auto* candidate : {&from, &from_cap}) {
        const size_t end = i + candidate->size();
        if (text.compare(i, candidate->size(), *candidate) == 0 &&
            (end == text.size() || !is_word_byte(static_cast<unsigned char>(text[end])))) {
          out += candidate == &from ? to : capitalised(to);
          i = end;
          // The jump skips copying text[i], because i has already moved past the replaced word.
          goto next;
        }
      }
    }
    out += text[i++];
  next:;
  }
  return out;
}

bool is_line_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

std::string rewrite_with_voice(const std::string& text, const BrandProfile* profile) {
  if (text.empty()) return text;
  std::string out = text;
  if (profile)
    for (const auto& g : profile->glossary) out = replace_word(out, g.from, g.to);
  // Only an ASCII first byte is raised, so text that starts with an accented letter keeps it as
  // written.
  out = capitalised(out);
  const unsigned char last = static_cast<unsigned char>(out.back());
  // The byte test matches is_word_byte: a final letter, digit or UTF-8 byte gets a full stop, and
  // text that ends in punctuation or whitespace is left alone.
  if ((last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z') || (last >= '0' && last <= '9') || last >= 0x80)
    out += '.';
  if (profile && !profile->sign_off.empty()) out += "\n\n" + profile->sign_off;
  return out;
}

std::vector<std::string> split_into_chunks(const std::string& text) {
  std::vector<std::string> chunks;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    current += text[i];
    // A chunk closes at the last whitespace byte of a run, so each chunk keeps its trailing spaces
    // and joining the chunks gives the text back; empty text gives no chunks.
    const bool space_run_ends = is_line_space(text[i]) && (i + 1 == text.size() || !is_line_space(text[i + 1]));
    if (space_run_ends) chunks.push_back(std::move(current)), current.clear();
  }
  if (!current.empty()) chunks.push_back(std::move(current));
  return chunks;
}

std::vector<std::string> stream_lines(const std::vector<std::string>& chunks, const Faults& f) {
  const std::string prefix = f.no_space ? "data:" : "data: ";
  const std::string end = f.crlf ? "\r\n\r\n" : "\n\n";
  const auto line = [&](const nlohmann::json& value) { return prefix + value.dump() + end; };

  std::vector<std::string> lines;
  for (size_t i = 0; i < chunks.size(); ++i) {
    lines.push_back(line({{"chunk", chunks[i]}}));
    if (i != 0) continue;
    // Disturbances go right after the first chunk, so something good came first.
    if (f.invalid_utf8) lines.push_back(prefix + "{\"chunk\":\"\xff\xfe\"}" + end);
    if (f.long_line_bytes > 0) {
      const std::string long_line = line({{"chunk", std::string(f.long_line_bytes, 'a')}});
      // std::max means a long_line_count of zero or less still sends one long line whenever
      // long_line_bytes is set.
      for (int n = 0; n < std::max(1, f.long_line_count); ++n) lines.push_back(long_line);
    }
    if (f.error_line) {
      lines.push_back(line({{"error", *f.error_line}}));
      return lines;
    }
  }
  // With no chunks the loop never ran, so the error switch is handled here, and the invalid-UTF-8
  // and long-line switches have no effect.
  if (chunks.empty() && f.error_line) {
    lines.push_back(line({{"error", *f.error_line}}));
    return lines;
  }
  // For example, long_stream_chunks = 2 adds the chunks " 1" and " 2" before the done line.
  for (int n = 1; n <= f.long_stream_chunks; ++n) lines.push_back(line({{"chunk", " " + std::to_string(n)}}));
  lines.push_back(line({{"done", true}}));
  return lines;
}

}  // namespace devservice
