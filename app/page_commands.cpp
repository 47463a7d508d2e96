/*
 * Supplies the page's command handler by passing the pipeline's five review and keystroke
 * functions, as designated fields, to the bridge's command_handler dispatch.
 */
#include "app/page_commands.hpp"

#include "bridge/dispatch_command.hpp"
#include "pipeline/review_commands.hpp"
#include "pipeline/simulated_keys.hpp"

namespace wendra {

platform::CommandHandler page_command_handler() {
  return command_handler(PipelineCommands{
      .accept_refactor = accept_refactor,
      .discard_refactor = discard_refactor,
      .retry_refactor = retry_refactor,
      .simulate_copy = simulate_copy,
      .simulate_paste = simulate_paste,
  });
}

}  // namespace wendra
