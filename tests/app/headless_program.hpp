#pragma once
// Starts the program on the in-memory backend, as far as the event loop's ready event and the end
// of its start-up update check.
#include <memory>

#include "app/configuration.hpp"
#include "app/run.hpp"
#include "feed_dead_end.hpp"
#include "platform/headless/headless_backend.hpp"

namespace wendra::testing {

// The compiled-in context without the page's files, its release feed pointed at the suite's own
// dead end: no test asks the release feed.
inline platform::AppContext context_without_page() {
  platform::AppContext context = build_app_context({}, {}, {});
  context.plugin_config.at("updater")["endpoints"] = Json::array({feed_dead_end().address()});
  return context;
}

inline std::shared_ptr<platform::HeadlessBackend> start_headless_program(RunParts parts = {}) {
  auto backend = std::make_shared<platform::HeadlessBackend>();
  parts.backend = backend;
  if (!parts.build_context) parts.build_context = context_without_page;
  AssembledApp app = assemble_app(parts);
  if (auto started = backend->start(std::move(app.builder), app.context); !started) {
    ADD_FAILURE() << "setup failed: " << started.error();
  }
  // The start-up update check ends (at the dead end) before the test goes on: a check still
  // setting up its TLS connection when the test program exits races OpenSSL's exit handlers.
  if (!backend->wait_for_workers()) ADD_FAILURE() << "the start-up update check did not end";
  return backend;
}

}  // namespace wendra::testing
