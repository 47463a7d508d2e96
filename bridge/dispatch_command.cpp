/*
 * Routes a page command by name to an entry in a fixed table and answers the call through its
 * reply. Each entry takes its parameters through Parameters, which reads named members of the
 * call's JSON arguments and looks up registered state cells, throwing CommandError on the first
 * one that is missing or of the wrong kind. dispatch_command catches that error and rejects the
 * call with its text; otherwise it resolves the call with the entry's answer, which is null for
 * every entry but greet. Pipeline entries forward to the function objects held in
 * PipelineCommands.
 */
#include "bridge/dispatch_command.hpp"

#include <functional>
#include <map>

#include "bridge/command_list.hpp"
#include "bridge/sync_commands.hpp"
#include "platform/command_error.hpp"
#include "platform/shell.hpp"
#include "platform/threads.hpp"
#include "state/state_cells.hpp"

namespace wendra {

namespace {

using platform::CommandError;

// Resolves one call's parameters. Each getter throws the parameter's refusal, so a command that
// takes its parameters one by one, in its table order, stops at the first that fails and runs
// nothing.
struct Parameters {
  // Held by reference, so a Parameters must not outlive the call it reads; dispatch_command keeps
  // it alive only while one entry runs.
  const platform::CommandCall& call;

  [[noreturn]] void refuse(const std::string& key, const std::string& reason) const {
    throw CommandError("invalid args `" + key + "` for command `" + call.name + "`: " + reason);
  }

  // Non-object args and absent keys are refused alike, with the missing-key text; refuse always
  // throws, so control never runs off the end of this function.
  const Json& member(const std::string& key) const {
    if (call.args.is_object()) {
      auto found = call.args.find(key);
      if (found != call.args.end()) return *found;
    }
    refuse(key, "command " + call.name + " missing required key " + key);
  }

  std::string text(const std::string& key) const {
    const Json& value = member(key);
    if (!value.is_string()) refuse(key, invalid_type(value, "a string"));
    return value.get<std::string>();
  }

  // One bad element makes the whole argument fail, with the list reader's text for that element.
  std::vector<Command> commands(const std::string& key) const {
    auto list = read_command_list(member(key));
    if (!list) refuse(key, list.error());
    return std::move(list.value());
  }

  template <class Cell>
  std::shared_ptr<Cell> cell(const std::string& key, const char* type_name) const {
    // The lookup is by type alone; key only names the parameter in the refusal text.
    auto found = platform::lookup_state<Cell>(call.app);
    if (!found) {
      throw CommandError("state not registered for parameter `" + key + "` of command `" + call.name +
                         "`: no state of type " + type_name + " is registered");
    }
    return found;
  }
};

// A command: takes its parameters in order (one statement each, since the order in which a call's
// arguments are evaluated is not fixed), runs, and gives the reply.
using PageCommand = std::function<Json(const Parameters&, const PipelineCommands&)>;

// A sync command of one cell (the parameter `state`) and one text argument.
template <class Cell>
PageCommand cell_and_text(const char* type_name, const char* key,
                          void (*sync)(platform::Backend&, Cell&, std::string)) {
  // The cell is taken before the text, so a call with a missing cell and a bad text is refused for
  // the cell.
  return [type_name, key, sync](const Parameters& p, const PipelineCommands&) -> Json {
    auto state = p.cell<Cell>("state", type_name);
    auto value = p.text(key);
    sync(*p.call.app.backend, *state, std::move(value));
    return nullptr;
  };
}

// Built once, on first use, as a function-local static and never changed afterwards; a new command
// needs one entry here.
const std::map<std::string, PageCommand>& command_table() {
  static const std::map<std::string, PageCommand> table = {
      // Not called by the page: the smallest round trip through the bridge, a text in and a text out.
      {"greet", [](const Parameters& p, const PipelineCommands&) -> Json { return greet(p.text("name")); }},
      {"sync_commands",
       [](const Parameters& p, const PipelineCommands&) -> Json {
         auto state = p.cell<CommandsState>("state", "CommandsState");
         auto commands = p.commands("commands");
         sync_commands(*p.call.app.backend, *state, std::move(commands));
         return nullptr;
       }},
      {"sync_org",
       [](const Parameters& p, const PipelineCommands&) -> Json {
         auto state = p.cell<OrgState>("state", "OrgState");
         auto org_id = p.text("orgId");
         auto org_name = p.text("orgName");
         // org_name is only printed, so it is passed by reference while org_id is moved into the
         // cell.
         sync_org(*p.call.app.backend, *state, std::move(org_id), org_name);
         return nullptr;
       }},
      {"sync_user", cell_and_text<UserIdState>("UserIdState", "userId", sync_user)},
      {"sync_token", cell_and_text<TokenState>("TokenState", "token", sync_token)},
      {"set_api_url", cell_and_text<ApiUrlState>("ApiUrlState", "url", set_api_url)},
      {"accept_refactor",
       [](const Parameters& p, const PipelineCommands& pipeline) -> Json {
         // Texts are taken before cells, so a call that lacks both a text and a cell is refused
         // for the text.
         auto text = p.text("text");
         auto original_text = p.text("originalText");
         auto org_state = p.cell<OrgState>("orgState", "OrgState");
         auto token_state = p.cell<TokenState>("tokenState", "TokenState");
         auto api_url_state = p.cell<ApiUrlState>("apiUrlState", "ApiUrlState");
         auto client_state = p.cell<HttpClientState>("clientState", "HttpClientState");
         pipeline.accept_refactor(p.call.app, std::move(text), std::move(original_text), org_state, token_state,
                                  api_url_state, client_state);
         return nullptr;
       }},
      {"discard_refactor",
       [](const Parameters& p, const PipelineCommands& pipeline) -> Json {
         // Takes no parameters, so no argument check can refuse this command.
         pipeline.discard_refactor(p.call.app);
         return nullptr;
       }},
      {"retry_refactor",
       [](const Parameters& p, const PipelineCommands& pipeline) -> Json {
         auto last_state = p.cell<LastRefactorState>("lastState", "LastRefactorState");
         auto token_state = p.cell<TokenState>("tokenState", "TokenState");
         auto api_url_state = p.cell<ApiUrlState>("apiUrlState", "ApiUrlState");
         auto client_state = p.cell<HttpClientState>("clientState", "HttpClientState");
         pipeline.retry_refactor(p.call.app, last_state, token_state, api_url_state, client_state);
         return nullptr;
       }},
      {"simulate_copy",
       [](const Parameters& p, const PipelineCommands& pipeline) -> Json {
         pipeline.simulate_copy(p.call.app);
         return nullptr;
       }},
      {"simulate_paste",
       [](const Parameters& p, const PipelineCommands& pipeline) -> Json {
         pipeline.simulate_paste(p.call.app);
         return nullptr;
       }},
  };
  return table;
}

}  // namespace

bool dispatch_command(platform::CommandCall& call, const PipelineCommands& pipeline) {
  // Checked before the lookup, so it applies even to names that turn out not to be in the table.
  platform::assert_main_thread(call.app, "dispatch_command");
  // A whole-name, byte-for-byte match: a name that differs in case or by a blank is not ours.
  auto found = command_table().find(call.name);
  if (found == command_table().end()) return false;
  Json answer;
  // Only CommandError is caught here; any other exception from an entry or a pipeline function
  // leaves this function without answering the call.
  try {
    answer = found->second(Parameters{call}, pipeline);
  } catch (const CommandError& refusal) {
    call.reply.reject(refusal.what());
    return true;
  }
  // With resolve outside the try, exactly one of reject and resolve runs for a matched name.
  call.reply.resolve(answer);
  return true;
}

platform::CommandHandler command_handler(PipelineCommands pipeline) {
  // The handler owns its own moved-in pipeline for as long as the shell keeps the handler.
  return [pipeline = std::move(pipeline)](platform::CommandCall& call) { return dispatch_command(call, pipeline); };
}

}  // namespace wendra
