#include "platform/curl/body_lines.hpp"

namespace wendra::platform {

LineCut cut_line(std::string& pending, std::size_t& scan_from, std::size_t max_line, bool at_end, std::string& line) {
  std::size_t feed = pending.find('\n', scan_from);
  if (feed != std::string::npos) {
    std::size_t end = feed > 0 && pending[feed - 1] == '\r' ? feed - 1 : feed;
    if (end > max_line) return LineCut::too_long;
    line = pending.substr(0, end);
    pending.erase(0, feed + 1);
    scan_from = 0;
    return LineCut::line;
  }
  scan_from = pending.size();
  if (at_end) {
    if (pending.empty()) return LineCut::incomplete;
    if (pending.size() > max_line) return LineCut::too_long;
    line = std::move(pending);  // the last line, without a line feed
    pending.clear();
    scan_from = 0;
    return LineCut::line;
  }
  // A carriage return at the end may still be cut off by a line feed to come.
  std::size_t least = pending.size() - (!pending.empty() && pending.back() == '\r' ? 1 : 0);
  return least > max_line ? LineCut::too_long : LineCut::incomplete;
}

}  // namespace wendra::platform
