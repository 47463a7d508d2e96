// The control endpoint for tests: fault switches, store reset, brand-profile
// change. Loopback callers only.
#include "http_util.hpp"
#include "routes.hpp"

namespace devservice {

namespace {

bool from_loopback(const httplib::Request& req, httplib::Response& res) {
  if (req.remote_addr == "127.0.0.1" || req.remote_addr == "::1") return true;
  send_error(res, 403, "control endpoint is loopback-only");
  return false;
}

}  // namespace

// Registered apart from the add_* route groups; each handler checks the caller before doing
// anything else.
void install_control_routes(httplib::Server& server, Service& service) {
  server.Get("/__control/faults", [&](const httplib::Request& req, httplib::Response& res) {
    if (!from_loopback(req, res)) return;
    send_json(res, 200, faults_to_json(current_faults(service.switches)));
  });

  // Replaces every switch: keys left out are off.
  server.Post("/__control/faults", [&](const httplib::Request& req, httplib::Response& res) {
    if (!from_loopback(req, res)) return;
    auto body = read_json_object(req, res);
    if (!body) return;
    // Starts from a default Faults that faults_from_json fills; the answer echoes exactly what was
    // applied.
    Faults faults;
    std::string error;
    if (!faults_from_json(*body, faults, error)) {
      send_error(res, 400, error);
      return;
    }
    set_faults(service, faults);
    send_json(res, 200, faults_to_json(faults));
  });

  server.Delete("/__control/faults", [&](const httplib::Request& req, httplib::Response& res) {
    if (!from_loopback(req, res)) return;
    // Sets a default-constructed Faults and echoes that same value back.
    set_faults(service, Faults{});
    send_json(res, 200, faults_to_json(Faults{}));
  });

  server.Post("/__control/reset", [&](const httplib::Request& req, httplib::Response& res) {
    if (!from_loopback(req, res)) return;
    reset_store(service);
    send_json(res, 200, {{"success", true}});
  });

  // Marks an organisation's brand profile as changed now.
  server.Post("/__control/brand-dna", [&](const httplib::Request& req, httplib::Response& res) {
    if (!from_loopback(req, res)) return;
    auto body = read_json_object(req, res);
    if (!body) return;
    auto org_id = required_string(*body, "orgId", res);
    if (!org_id) return;
    std::lock_guard lock(service.store.mutex);
    auto it = service.store.brand_profiles.find(*org_id);
    if (it == service.store.brand_profiles.end()) {
      send_error(res, 404, "unknown organisation");
      return;
    }
    // Only the timestamp changes; the glossary and sign-off are untouched.
    it->second.updated_at = service_now(service);
    send_json(res, 200, brand_profile_json(it->second));
  });
}

}  // namespace devservice
