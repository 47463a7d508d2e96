#include "bridge/dispatch_command.hpp"

#include <optional>

#include "bridge/command_list.hpp"
#include "bridge/sync_commands.hpp"
#include "platform/shell.hpp"
#include "state/state_cells.hpp"

namespace wendra {

namespace {

// Resolves a command's parameters in order; after the first failure every later lookup is
// skipped and the refusal is kept.
struct Parameters {
  platform::CommandCall& call;
  std::optional<std::string> refusal;

  std::string frame(const std::string& key, const std::string& reason) const {
    return "invalid args `" + key + "` for command `" + call.name + "`: " + reason;
  }

  const Json* member(const std::string& key) {
    if (refusal) return nullptr;
    if (call.args.is_object()) {
      auto found = call.args.find(key);
      if (found != call.args.end()) return &*found;
    }
    refusal = frame(key, "command " + call.name + " missing required key " + key);
    return nullptr;
  }

  std::string text(const std::string& key) {
    const Json* value = member(key);
    if (!value) return {};
    if (!value->is_string()) {
      refusal = frame(key, invalid_type(*value, "a string"));
      return {};
    }
    return value->get<std::string>();
  }

  std::vector<Command> commands(const std::string& key) {
    const Json* value = member(key);
    if (!value) return {};
    auto list = read_command_list(*value);
    if (!list) {
      refusal = frame(key, list.error());
      return {};
    }
    return std::move(list.value());
  }

  template <class Cell>
  std::shared_ptr<Cell> cell(const std::string& key, const char* type_name) {
    if (refusal) return nullptr;
    auto found = platform::lookup_state<Cell>(call.app);
    if (!found) {
      refusal = "state not registered for parameter `" + key + "` of command `" + call.name + "`: no state of type " +
                type_name + " is registered";
    }
    return found;
  }

  // Answers the refusal when there is one; true when the command may run.
  bool ready() {
    if (!refusal) return true;
    call.reply.reject(*refusal);
    return false;
  }
};

void answer_null(platform::CommandCall& call) { call.reply.resolve(Json(nullptr)); }

}  // namespace

bool dispatch_command(platform::CommandCall& call, const PipelineCommands& pipeline) {
  const std::string& name = call.name;
  Parameters p{call, std::nullopt};

  if (name == "greet") {
    auto who = p.text("name");
    if (!p.ready()) return true;
    call.reply.resolve(Json(greet(who)));
  } else if (name == "sync_commands") {
    auto state = p.cell<CommandsState>("state", "CommandsState");
    auto commands = p.commands("commands");
    if (!p.ready()) return true;
    sync_commands(*state, std::move(commands));
    answer_null(call);
  } else if (name == "sync_org") {
    auto state = p.cell<OrgState>("state", "OrgState");
    auto org_id = p.text("orgId");
    auto org_name = p.text("orgName");
    if (!p.ready()) return true;
    sync_org(*state, std::move(org_id), org_name);
    answer_null(call);
  } else if (name == "sync_user") {
    auto state = p.cell<UserIdState>("state", "UserIdState");
    auto user_id = p.text("userId");
    if (!p.ready()) return true;
    sync_user(*state, std::move(user_id));
    answer_null(call);
  } else if (name == "sync_token") {
    auto state = p.cell<TokenState>("state", "TokenState");
    auto token = p.text("token");
    if (!p.ready()) return true;
    sync_token(*state, std::move(token));
    answer_null(call);
  } else if (name == "set_api_url") {
    auto state = p.cell<ApiUrlState>("state", "ApiUrlState");
    auto url = p.text("url");
    if (!p.ready()) return true;
    set_api_url(*state, std::move(url));
    answer_null(call);
  } else if (name == "accept_refactor") {
    auto text = p.text("text");
    auto original_text = p.text("originalText");
    auto org_state = p.cell<OrgState>("orgState", "OrgState");
    auto token_state = p.cell<TokenState>("tokenState", "TokenState");
    auto api_url_state = p.cell<ApiUrlState>("apiUrlState", "ApiUrlState");
    auto client_state = p.cell<HttpClientState>("clientState", "HttpClientState");
    if (!p.ready()) return true;
    pipeline.accept_refactor(call.app, std::move(text), std::move(original_text), org_state, token_state, api_url_state,
                             client_state);
    answer_null(call);
  } else if (name == "discard_refactor") {
    pipeline.discard_refactor(call.app);
    answer_null(call);
  } else if (name == "retry_refactor") {
    auto last_state = p.cell<LastRefactorState>("lastState", "LastRefactorState");
    auto token_state = p.cell<TokenState>("tokenState", "TokenState");
    auto api_url_state = p.cell<ApiUrlState>("apiUrlState", "ApiUrlState");
    auto client_state = p.cell<HttpClientState>("clientState", "HttpClientState");
    if (!p.ready()) return true;
    pipeline.retry_refactor(call.app, last_state, token_state, api_url_state, client_state);
    answer_null(call);
  } else if (name == "simulate_copy") {
    pipeline.simulate_copy();
    answer_null(call);
  } else if (name == "simulate_paste") {
    pipeline.simulate_paste();
    answer_null(call);
  } else {
    return false;
  }
  return true;
}

platform::CommandHandler command_handler(PipelineCommands pipeline) {
  return [pipeline = std::move(pipeline)](platform::CommandCall& call) { return dispatch_command(call, pipeline); };
}

}  // namespace wendra
