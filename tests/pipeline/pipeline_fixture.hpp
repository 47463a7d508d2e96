#pragma once
// The whole application on the in-memory backend, with a short HTTP bound so that stalls end
// quickly, and helpers to set the session cells and read what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/run.hpp"
#include "platform/headless/headless_backend.hpp"
#include "platform/shell.hpp"
#include "state/capture_shortcut.hpp"
#include "state/state_cells.hpp"
#include "tests/support/scripted_server.hpp"

namespace wendra::test {

inline constexpr std::chrono::milliseconds test_client_bound{400};

inline platform::AppContext three_windows() {
  platform::AppContext context;
  platform::WindowConfig main_window;
  main_window.label = "main";
  platform::WindowConfig status;
  status.label = "status";
  status.visible = false;
  platform::WindowConfig preview;
  preview.label = "preview";
  preview.visible = false;
  context.windows = {main_window, status, preview};
  return context;
}

// An HTTP head whose body runs until the connection closes.
inline std::string streamed_head(int status = 200) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
}
inline std::string json_answer(const std::string& body, int status = 200) {
  return "HTTP/1.1 " + std::to_string(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

inline std::string refused_url() { return "http://127.0.0.1:" + std::to_string(unused_loopback_port()); }

// The body of a raw request: everything after the blank line.
inline std::string body_of(const std::string& request) {
  auto end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}
inline std::string request_line(const std::string& request) { return request.substr(0, request.find("\r\n")); }
inline bool has_header(const std::string& request, const std::string& line) {
  return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { start(std::make_shared<platform::HeadlessBackend>()); }

  void start(std::shared_ptr<platform::HeadlessBackend> headless) {
    backend = std::move(headless);
    RunParts parts;
    parts.backend = backend;
    parts.make_client = [](std::chrono::milliseconds) { return platform::make_http_client(test_client_bound); };
    parts.build_context = three_windows;
    AssembledApp assembled = assemble_app(parts);
    assembled.builder.setup = nullptr;  // no tray, shortcut registration or update check here
    ASSERT_TRUE(backend->start(std::move(assembled.builder), assembled.context).ok());
  }

  void TearDown() override { EXPECT_TRUE(backend->settle()); }

  template <class Cell, class V>
  void set_cell(V value) {
    auto cell = platform::lookup_state<Cell>(backend->app());
    std::lock_guard guard(cell->mutex);
    cell->value = std::move(value);
  }
  template <class Cell>
  auto cell_value() {
    return platform::copy_out(*platform::lookup_state<Cell>(backend->app()));
  }

  // A capture of `selection` with window 42 in front.
  void capture(const std::string& selection, platform::WindowHandle foreground = 42) {
    backend->set_foreground(foreground);
    backend->set_selection(selection);
    backend->press_shortcut(platform::ShortcutState::pressed, capture_shortcut);
  }

  // Runs main-thread tasks until `done` holds; false after `limit`.
  bool drain_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      backend->drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    backend->drain();
    return done();
  }

  // The actions from the first one equal to `first` on.
  std::vector<std::string> actions_from(const std::string& first) {
    auto all = backend->actions();
    auto found = std::find(all.begin(), all.end(), first);
    return std::vector<std::string>(found, all.end());
  }

  std::shared_ptr<platform::HeadlessBackend> backend;
};

}  // namespace wendra::test

namespace wendra::test {

// Emitted events as [[name, payload], ...], readable in a failure message.
inline std::vector<Json> events_json(const std::vector<platform::EmittedEvent>& events) {
  std::vector<Json> list;
  for (const auto& emitted : events) list.push_back(Json::array({emitted.event, emitted.payload}));
  return list;
}

}  // namespace wendra::test
