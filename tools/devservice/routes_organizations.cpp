// Reachability probe, organisations, brand profile and the user event.
#include "auth.hpp"
#include "http_util.hpp"
#include "routes.hpp"

namespace devservice {

void add_organization_routes(httplib::Server& server, Service& service) {
  // Needs no sign-in or lock: a fixed answer to show the service is reachable.
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, 200, {{"service", "wendra-devservice"}, {"status", "ok"}});
  });

  // The signed-in user's organisations; a userId naming anyone else is refused.
  server.Get("/api/organizations", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    // An absent userId, or one equal to the caller's own id, is accepted.
    if (req.has_param("userId") && req.get_param_value("userId") != user->id) {
      send_error(res, 403, "Você só pode ver as suas organizações.");
      return;
    }
    nlohmann::json list = nlohmann::json::array();
    // Memberships are matched against organisations in a nested loop; a membership whose
    // organisation is missing adds nothing.
    for (const auto& m : service.store.memberships) {
      if (m.user_id != user->id) continue;
      for (const auto& org : service.store.organizations)
        if (org.id == m.org_id) list.push_back({{"id", org.id}, {"name", org.name}, {"role", m.role}});
    }
    send_json(res, 200, {{"organizations", list}});
  });

  server.Get("/api/brand-dna", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    const std::string org_id = req.get_param_value("orgId");
    // Unlike the history and command lists, this route needs orgId.
    if (org_id.empty()) {
      send_error(res, 400, "O parâmetro 'orgId' é obrigatório.");
      return;
    }
    // Membership is checked before the profile lookup, so a non-member gets require_member's
    // answer whether or not a profile exists.
    if (!require_member(service.store, user->id, org_id, res)) return;
    auto it = service.store.brand_profiles.find(org_id);
    if (it == service.store.brand_profiles.end()) {
      send_error(res, 404, "Esta organização não tem perfil de marca.");
      return;
    }
    send_json(res, 200, brand_profile_json(it->second));
  });

  server.Post("/api/user/event", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    auto body = read_json_object(req, res);
    if (!body) return;
    auto event = required_string(*body, "event", res);
    if (!event) return;
    nlohmann::json properties = nlohmann::json::object();
    // properties is optional and defaults to an empty object. Its size is measured on the dumped
    // JSON text, in bytes.
    if (auto it = body->find("properties"); it != body->end()) {
      if (!it->is_object()) {
        send_error(res, 400, "O campo 'properties' deve ser um objeto.");
        return;
      }
      if (!field_fits("properties", it->dump().size(), res)) return;
      properties = *it;
    }
    service.store.user_events.push_back(UserEvent{user->id, *event, properties, service_now(service)});
    send_json(res, 200, {{"success", true}});
  });
}

}  // namespace devservice
