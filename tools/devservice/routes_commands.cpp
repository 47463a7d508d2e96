// Commands: list, create, generate, delete, and the command use of the
// desktop program's slash commands.
#include <algorithm>

#include "auth.hpp"
#include "command_generator.hpp"
#include "http_util.hpp"
#include "routes.hpp"

namespace devservice {

namespace {

// Only ASCII letters are lowered, so triggers that differ only in the case of an accented letter
// count as different.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Lowered triggers of one organisation; they drive the case-insensitive duplicate check and are
// also handed to generate_commands.
std::vector<std::string> org_triggers(const Store& store, const std::string& org_id) {
  std::vector<std::string> out;
  for (const auto& c : store.commands)
    if (c.org_id == org_id) out.push_back(lower_ascii(c.trigger));
  return out;
}

}  // namespace

void add_command_routes(httplib::Server& server, Service& service) {
  // Without orgId: the commands of every organisation the user belongs to.
  server.Get("/api/commands", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    // A missing parameter reads as an empty string, which selects the all-organisations branch.
    const std::string org_id = req.get_param_value("orgId");
    if (!org_id.empty() && !require_member(service.store, user->id, org_id, res)) return;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& c : service.store.commands) {
      // Without orgId, membership is looked up once per command, so the cost grows with commands
      // times memberships.
      const bool wanted = org_id.empty() ? find_membership(service.store, user->id, c.org_id) != nullptr
                                         : c.org_id == org_id;
      if (wanted) list.push_back(command_json(c));
    }
    send_json(res, 200, {{"commands", list}});
  });

  server.Post("/api/commands", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    auto body = read_json_object(req, res);
    if (!body) return;
    auto trigger = required_string(*body, "trigger", res);
    if (!trigger) return;
    auto template_text = required_string(*body, "template", res);
    if (!template_text) return;
    auto org_id = required_string(*body, "orgId", res);
    if (!org_id) return;
    bool ok = true;
    const std::string description = optional_string(*body, "description", "", ok, res);
    if (!ok) return;
    const std::string category = optional_string(*body, "category", "", ok, res);
    if (!ok) return;
    // Field errors are answered before the admin check, so a malformed body gets 400 even from
    // someone who is not an admin.
    if (trigger->empty() || template_text->empty()) {
      send_error(res, 400, "Trigger e template são obrigatórios.");
      return;
    }
    if (!require_admin(service.store, user->id, *org_id, res)) return;
    const auto taken = org_triggers(service.store, *org_id);
    // The comparison is made on lowered forms while the trigger is stored as given: with "Deploy"
    // present, "deploy" gets 409.
    if (std::find(taken.begin(), taken.end(), lower_ascii(*trigger)) != taken.end()) {
      send_error(res, 409, "Já existe um comando com este trigger.");
      return;
    }
    Command command{
        next_id(service.store, "cmd_"), *org_id, *trigger, *template_text, description, category, service_now(service)};
    service.store.commands.push_back(command);
    send_json(res, 201, {{"command", command_json(command)}});
  });

  server.Post("/api/commands/generate", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    auto body = read_json_object(req, res);
    if (!body) return;
    auto prompt = required_string(*body, "prompt", res);
    if (!prompt) return;
    auto org_id = required_string(*body, "orgId", res);
    if (!org_id) return;
    std::vector<std::string> categories;
    // categories is optional; an empty array is accepted, but any non-string element rejects the
    // whole request.
    if (auto it = body->find("categories"); it != body->end()) {
      const bool all_texts = it->is_array() &&
                             std::all_of(it->begin(), it->end(), [](const nlohmann::json& v) { return v.is_string(); });
      if (!all_texts) {
        send_error(res, 400, "O campo 'categories' deve ser uma lista de textos.");
        return;
      }
      categories = it->get<std::vector<std::string>>();
      // A category that is too long stops the request before anything is created.
      for (const auto& category : categories)
        if (!field_fits("categories", category.size(), res)) return;
    }
    if (!require_admin(service.store, user->id, *org_id, res)) return;
    nlohmann::json created = nlohmann::json::array();
    // The organisation's triggers are collected once, before the loop. The answer is 200 with the
    // created commands, and the list may be empty.
    for (const auto& g : generate_commands(*prompt, categories, org_triggers(service.store, *org_id))) {
      Command command{next_id(service.store, "cmd_"),
                      *org_id,
                      g.trigger,
                      g.template_text,
                      g.description,
                      g.category,
                      service_now(service)};
      service.store.commands.push_back(command);
      created.push_back(command_json(command));
    }
    send_json(res, 200, {{"commands", created}});
  });

  server.Delete(R"(/api/commands/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    // matches[1] is the path segment caught by the regex, so it never contains a slash.
    const Command* command = find_command(service.store, req.matches[1]);
    if (!command) {
      send_error(res, 404, "Comando não encontrado.");
      return;
    }
    if (!require_admin(service.store, user->id, command->org_id, res)) return;
    // The id is copied first because `command` points into the vector that erase_if rewrites.
    const std::string id = command->id;
    std::erase_if(service.store.commands, [&](const Command& c) { return c.id == id; });
    send_json(res, 200, {{"success", true}});
  });

  // Sent without Authorization by the desktop program: the command id is
  // the only key. Answers the template and records the use.
  server.Post(R"(/api/commands/([^/]+)/use)", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res);
    if (!body) return;
    bool ok = true;
    // userId is optional and stored as given, so the history entry may have an empty user.
    const std::string user_id = optional_string(*body, "userId", "", ok, res);
    if (!ok) return;
    // The body is parsed before the lock is taken, so malformed input does not hold the store.
    std::lock_guard lock(service.store.mutex);
    const Command* command = find_command(service.store, req.matches[1]);
    if (!command) {
      send_error(res, 404, "Comando não encontrado.");
      return;
    }
    // The entry has type "command", and the template fills both the original-text and
    // rewritten-text slots.
    service.store.history.push_back(HistoryEntry{next_id(service.store, "hist_"), command->org_id, user_id, "command",
                                                 command->trigger, command->template_text, command->template_text,
                                                 service_now(service)});
    send_json(res, 200, {{"text", command->template_text}});
  });
}

}  // namespace devservice
