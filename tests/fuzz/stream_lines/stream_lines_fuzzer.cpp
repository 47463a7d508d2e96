// A rewrite stream's body on any bytes, as the client reads it: cut into lines as the pieces
// arrive (the first byte sets the piece size, the second the line bound), each line applied to
// the stream until it stops, a line past the bound or the body's end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pipeline/refactor_stream_line.hpp"
#include "platform/curl/body_lines.hpp"

using wendra::platform::LineCut;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::size_t max_line = 8 + std::size_t{data[1]} * 16;
  std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::string pending;
  std::size_t scan_from = 0;
  std::size_t offset = 0;
  wendra::StreamProgress progress;
  while (!progress.stopped) {
    bool at_end = offset == body.size();
    std::string line;
    LineCut cut = wendra::platform::cut_line(pending, scan_from, max_line, at_end, line);
    if (cut == LineCut::too_long) break;
    if (cut == LineCut::line) {
      if (line.size() > max_line || line.find('\n') != std::string::npos) std::abort();
      auto chunk = wendra::apply_stream_line(line, progress);
      if (chunk && *chunk != progress.result) std::abort();
      continue;
    }
    if (at_end) break;
    std::size_t take = std::min(piece, body.size() - offset);
    pending.append(body, offset, take);
    offset += take;
  }
  return 0;
}
