#pragma once
// The same page in Chromium app windows side by side (one browser, a fresh profile, real X
// windows on the current display): the figure users of other web-view programs compare against.
#include <chrono>
#include <string>
#include <vector>

#include "bench/loopback_page_server.hpp"
#include "bench/process_tree_memory.hpp"

namespace wendra::bench {

struct BrowserWindow {
  std::string label;
  int width = 0;
  int height = 0;
};

struct BrowserSample {
  double load_ms = 0;  // from starting the browser to the first window's load event
  TreeMemory memory;   // once every window has loaded and `settle` has passed
  bool complete = false;
};

BrowserSample run_chromium_windows(const PageServerHandle& page, const std::vector<BrowserWindow>& windows,
                                   std::chrono::milliseconds settle);

}  // namespace wendra::bench
