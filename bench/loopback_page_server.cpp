#include "bench/loopback_page_server.hpp"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/json.hpp"

namespace wendra::bench {

struct PageServer {
  const platform::AssetTable* assets = nullptr;
  httplib::Server http;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  // Window label to the moment its first load report arrived; entries are never removed.
  std::map<std::string, std::chrono::steady_clock::time_point> loaded;

  // Stopping before joining is needed: listen_after_bind only returns once the server is stopped,
  // so joining first would block forever.
  ~PageServer() {
    http.stop();
    if (thread.joinable()) thread.join();
  }
};

namespace {

// What the page needs of the native side to choose its screen; every call answers null. On its
// load event the window takes its size and place (a browser gives every window of one start the
// first one's size) and reports back.
std::string bridge_stand_in(const std::string& label, const std::string& geometry) {
  return "<script>window.__WENDRA__={label:" + Json(label).dump() +
         ",invoke:function(){return Promise.resolve(null)},"
         "listen:function(){return Promise.resolve(function(){})}};"
         "addEventListener('load',function(){var g=" +
         Json(geometry).dump() +
         ".split(',').map(Number);"
         "if(g.length==4){resizeTo(g[2],g[3]);moveTo(g[0],g[1])}"
         "fetch('/loaded?window='+encodeURIComponent(window.__WENDRA__.label))});"
         "</script>";
}

void serve_file(PageServer& server, const httplib::Request& request, httplib::Response& response) {
  std::string path = request.path == "/" ? "/index.html" : request.path;
  auto found = server.assets->files.find(path);
  // Only asset table entries are read, so `found` is valid wherever `content` is set, including
  // its use for the MIME type below.
  auto content = found == server.assets->files.end() ? std::nullopt : platform::read_asset(*server.assets, path);
  if (!content) {
    response.status = 404;
    return;
  }
  if (path == "/index.html" && request.has_param("window")) {
    auto head = content->find("<head>");
    if (head != std::string::npos) {
      // Inserts just after the six characters of "<head>", so the bridge exists before the page's
      // own scripts run.
      content->insert(head + 6,
                      bridge_stand_in(request.get_param_value("window"), request.get_param_value("geometry")));
    }
  }
  response.set_header("Cache-Control", "no-cache");
  response.set_content(*content, found->second.mime_type);
}

}  // namespace

PageServerHandle serve_page(const platform::AssetTable& assets) {
  auto server = std::make_shared<PageServer>();
  server->assets = &assets;
  // The handlers and the thread use a plain pointer; the destructor joins the thread before the
  // members they touch go away.
  PageServer* raw = server.get();
  server->http.Get("/loaded", [raw](const httplib::Request& request, httplib::Response& response) {
    auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard guard(raw->mutex);
      // emplace leaves an existing entry alone, so a reload keeps the first load time.
      raw->loaded.emplace(request.get_param_value("window"), now);
    }
    raw->changed.notify_all();
    response.set_content("", "text/plain");
  });
  server->http.Get(".*", [raw](const httplib::Request& request, httplib::Response& response) {
    serve_file(*raw, request, response);
  });
  // Returns the chosen port, or a value <= 0 when binding failed.
  int port = server->http.bind_to_any_port("127.0.0.1");
  server->thread = std::thread([raw] { raw->http.listen_after_bind(); });
  return {server, port};
}

std::string window_address(const PageServerHandle& handle, const std::string& label, int left, int top, int width,
                           int height) {
  return "http://127.0.0.1:" + std::to_string(handle.port) + "/index.html?window=" + label +
         "&geometry=" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
         std::to_string(height);
}

std::optional<std::chrono::steady_clock::time_point> wait_for_load(const PageServerHandle& handle,
                                                                   const std::string& label,
                                                                   std::chrono::milliseconds limit) {
  auto& server = *handle.server;
  std::unique_lock lock(server.mutex);
  // The predicate is checked before waiting, so a report that came in earlier returns at once.
  bool arrived = server.changed.wait_for(lock, limit, [&] { return server.loaded.count(label) > 0; });
  if (!arrived) return std::nullopt;
  // The entry exists because the predicate held, so operator[] inserts nothing here.
  return server.loaded[label];
}

}  // namespace wendra::bench
