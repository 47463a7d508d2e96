#include "app/run.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include "app/configuration.hpp"
#include "app/embedded_assets.hpp"
#include "app/page_commands.hpp"
#include "app/setup_app.hpp"
#include "pipeline/shortcut_handler.hpp"
#include "platform/shell.hpp"
#include "platform/threads.hpp"
#include "state/state_cells.hpp"

namespace wendra {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

struct ContextJob {
  std::function<platform::AppContext()> build;
  std::optional<platform::AppContext> context;
};

void* build_context_on_thread(void* argument) {
  auto* job = static_cast<ContextJob*>(argument);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->context = job->build();
  } catch (const std::exception& error) {
    std::string line = std::string("thread 'app-context' failed: ") + error.what() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    std::fputs("thread 'app-context' failed\n", stderr);
  }
  return nullptr;
}

// Runs the context build on its own thread with an 8 MiB stack and waits for it: the context is
// built from large nested tables (windows, plug-in settings, access grants), and its own thread
// gives that build the same ample stack whatever the main thread's default is (1 MiB on Windows).
platform::AppContext build_context_with_large_stack(std::function<platform::AppContext()> build) {
  ContextJob job{std::move(build), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    platform::fatal_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started));
  }
  pthread_join(thread, nullptr);
  if (!job.context) platform::fatal_error("failed to create the generated application context");
  return std::move(*job.context);
}

platform::AppContext compiled_in_context() {
  return build_app_context(embedded_asset_table(), embedded_script_digests(), {});
}

}  // namespace

AssembledApp assemble_app(const RunParts& parts) {
  platform::Builder builder = platform::make_builder();

  platform::add_plugin(builder, platform::Plugin{.name = "clipboard-manager"});
  platform::add_plugin(builder, platform::Plugin{.name = "global-shortcut", .shortcut_handler = handle_shortcut});
  platform::add_plugin(builder, platform::Plugin{.name = "opener", .link_click_script = true});
  platform::add_plugin(builder, platform::Plugin{.name = "updater"});
  platform::add_plugin(builder, platform::Plugin{.name = "deep-link"});

  platform::register_state(builder, platform::make_cell<CommandsState>(std::vector<Command>{}));
  platform::register_state(builder, platform::make_cell<OrgState>(OptionalText{}));
  platform::register_state(builder, platform::make_cell<UserIdState>(OptionalText{}));
  platform::register_state(builder, platform::make_cell<TokenState>(OptionalText{}));
  platform::register_state(builder, platform::make_cell<LastRefactorState>(std::optional<LastRefactor>{}));
  platform::register_state(builder, platform::make_cell<ApiUrlState>(std::string(development_api_url)));
  // Registered though nothing writes it: the set of cells, and a lookup of any of them, stays whole.
  platform::register_state(builder, platform::make_cell<FrontmostAppState>(OptionalText{}));
  platform::register_state(builder, platform::make_cell<ForegroundHwndState>(platform::WindowHandle{0}));

  auto client = parts.make_client(platform::shared_client_bound);
  if (!client) {
    // The shared client could not be built: fall back to the default one, without a message.
    client = parts.make_client(platform::default_client_bound);
    if (!client) platform::fatal_error("failed to build the HTTP client: " + client.error());
  }
  platform::register_state(builder, std::make_shared<HttpClientState>(HttpClientState{client.value()}));

  platform::set_command_handler(builder, page_command_handler());
  platform::set_setup_hook(builder, setup_app);

  auto build = parts.build_context ? parts.build_context : compiled_in_context;
  auto context = std::make_shared<const platform::AppContext>(build_context_with_large_stack(build));
  return AssembledApp{std::move(builder), std::move(context)};
}

int run_with(const RunParts& parts) {
  // From the first step of start-up, as the event loop's start would set it later.
  platform::end_process_on_terminate();
  AssembledApp app = assemble_app(parts);
  auto outcome = platform::build_and_run(*parts.backend, std::move(app.builder), std::move(app.context));
  if (!outcome) platform::fatal_error("error while running the application: " + outcome.error());
  return outcome.value();
}

}  // namespace wendra
