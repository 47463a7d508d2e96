#pragma once
// The embedded page over HTTP on the loopback address, for a browser to load the same files as
// the shell. `/index.html?window=LABEL&geometry=LEFT,TOP,WIDTH,HEIGHT` carries a stand-in of the
// native bridge that names the window (so each window shows its own screen), gives the window its
// place and size, and reports the window's load event back.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/app_context.hpp"

namespace wendra::bench {

struct PageServer;

struct PageServerHandle {
  std::shared_ptr<PageServer> server;
  int port = 0;
};

// Listens on 127.0.0.1 on a free port until the handle goes (port <= 0: it could not listen).
// Serve each browser run from a server of its own: load reports are kept for the server's life.
PageServerHandle serve_page(const platform::AssetTable& assets);

std::string window_address(const PageServerHandle& handle, const std::string& label, int left, int top, int width,
                           int height);

// Waits until the window `label` has reported its load event; the moment it arrived, or nullopt
// after `limit`.
std::optional<std::chrono::steady_clock::time_point> wait_for_load(const PageServerHandle& handle,
                                                                   const std::string& label,
                                                                   std::chrono::milliseconds limit);

}  // namespace wendra::bench
