#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/types.hpp"
#include "state/state_cells.hpp"

namespace wendra {

// The capture pipeline's commands that the page calls. The program hands in the pipeline's own
// functions, so that the bridge does not depend on the pipeline.
struct PipelineCommands {
  std::function<void(const platform::AppHandle&, std::string text, std::string original_text,
                     const std::shared_ptr<OrgState>&, const std::shared_ptr<TokenState>&,
                     const std::shared_ptr<ApiUrlState>&, const std::shared_ptr<HttpClientState>&)>
      accept_refactor;
  std::function<void(const platform::AppHandle&)> discard_refactor;
  std::function<void(const platform::AppHandle&, const std::shared_ptr<LastRefactorState>&,
                     const std::shared_ptr<TokenState>&, const std::shared_ptr<ApiUrlState>&,
                     const std::shared_ptr<HttpClientState>&)>
      retry_refactor;
  std::function<void(const platform::AppHandle&)> simulate_copy;
  std::function<void(const platform::AppHandle&)> simulate_paste;
};

// The handler of the page's own commands. Returns false for a name that is none of ours (the
// shell then answers "Command {name} not found"); otherwise answers the call exactly once.
bool dispatch_command(platform::CommandCall& call, const PipelineCommands& pipeline);

// dispatch_command over `pipeline`, as the shell's command handler.
platform::CommandHandler command_handler(PipelineCommands pipeline);

}  // namespace wendra
