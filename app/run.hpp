#pragma once
// Start-up: assembles the application and hands the process to the shell's event loop.
#include <chrono>
#include <functional>
#include <memory>

#include "platform/app_context.hpp"
#include "platform/backend.hpp"
#include "platform/http.hpp"
#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra {

// What start-up is built from; tests replace parts of it.
struct RunParts {
  std::shared_ptr<platform::Backend> backend;
  std::function<Result<platform::HttpClient>(std::chrono::milliseconds)> make_client =
      [](std::chrono::milliseconds bound) { return platform::make_http_client(bound); };
  std::function<platform::AppContext()> build_context;  // default: the compiled-in context
};

struct AssembledApp {
  platform::Builder builder;
  std::shared_ptr<const platform::AppContext> context;
};

// Assembles the application before the shell runs it: the plug-ins, the state cells with their
// first values, the shared HTTP client, the page's command handler, the setup hook and the
// compiled-in context. A failure here is fatal (exit code 101).
AssembledApp assemble_app(const RunParts& parts);

// The whole start-up; returns the event loop's exit code.
int run_with(const RunParts& parts);
// The process's start-up on the desktop backend.
int run();

}  // namespace wendra
