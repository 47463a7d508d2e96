// The stand-in rewrite: a fixed, predictable transformation that applies an
// organisation's voice profile (glossary, sign-off). It stands in for the
// language model of the real service, so tests can know the exact answer.
#pragma once

#include <string>
#include <vector>

#include "faults.hpp"
#include "store.hpp"

namespace devservice {

// Glossary words replaced (whole words, also with a capital first letter),
// the first letter capitalised, a full stop added after a final letter or
// digit, and the sign-off appended after a blank line. Empty text stays empty.
std::string rewrite_with_voice(const std::string& text, const BrandProfile* profile);

// Splits after each run of spaces and line breaks: "a b\n\nc" -> "a ", "b\n\n", "c".
std::vector<std::string> split_into_chunks(const std::string& text);

// The lines of the rewrite stream, each with its line end, as the switches
// shape them: `data: {"chunk":…}` per chunk, then `data: {"done":true}`.
std::vector<std::string> stream_lines(const std::vector<std::string>& chunks, const Faults& faults);

}  // namespace devservice
