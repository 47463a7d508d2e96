#pragma once
// Cutting received body bytes into lines, apart from the transfer that delivers them, so the
// rule is one small function (and can be driven by a fuzzer without a network).
#include <cstddef>
#include <string>

namespace wendra::platform {

enum class LineCut {
  line,        // `line` holds the next line; its bytes are gone from `pending`
  incomplete,  // no whole line yet: more bytes are needed (or, at the end, nothing is left)
  too_long,    // the line under way is longer than the bound: the body cannot be read on
};

// Takes the next line out of `pending`: the bytes before a line feed, without the line feed and
// one carriage return directly before it. `scan_from` remembers how far `pending` is known to hold
// no line feed (0 after a cut). `at_end`: no more bytes will come, so the rest, when not empty,
// is the last line. A line of more than `max_line` bytes (the cut line feed and carriage return
// not counted) is `too_long`, as soon as the bytes show it.
LineCut cut_line(std::string& pending, std::size_t& scan_from, std::size_t max_line, bool at_end, std::string& line);

}  // namespace wendra::platform
