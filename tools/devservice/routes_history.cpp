// History reports, the history list and its statistics.
#include <algorithm>
#include <charconv>

#include "auth.hpp"
#include "http_util.hpp"
#include "routes.hpp"

namespace devservice {

namespace {

// Entries visible for a request: those of the named organisation (a member
// may see all of them), or without orgId the user's own.
std::vector<const HistoryEntry*> visible_entries(const Store& store, const std::string& user_id,
                                                 const std::string& org_id) {
  std::vector<const HistoryEntry*> out;
  // Walks backwards, so the newest entries come first. With orgId, a member sees every user's
  // entries in it; without it, the user's own entries from any organisation, including those with
  // no organisation.
  for (auto it = store.history.rbegin(); it != store.history.rend(); ++it) {
    const bool wanted = org_id.empty() ? it->user_id == user_id : it->org_id == org_id;
    if (wanted) out.push_back(&*it);
  }
  return out;  // newest first
}

// Checks the user and, when orgId is given, the membership; false after an answer.
bool check_access(Store& store, const httplib::Request& req, httplib::Response& res, std::string& user_id,
                  std::string& org_id) {
  const User* user = require_user(store, req, res);
  if (!user) return false;
  user_id = user->id;
  org_id = req.get_param_value("orgId");
  // require_member gives nullptr once it has sent its refusal.
  return org_id.empty() || require_member(store, user_id, org_id, res) != nullptr;
}

}  // namespace

void add_history_routes(httplib::Server& server, Service& service) {
  server.Post("/api/history", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    const User* user = require_user(service.store, req, res);
    if (!user) return;
    auto body = read_json_object(req, res);
    if (!body) return;
    auto original = required_string(*body, "originalText", res);
    if (!original) return;
    auto refactored = required_string(*body, "refactoredText", res);
    if (!refactored) return;
    auto type = required_string(*body, "type", res);
    if (!type) return;
    bool ok = true;
    const std::string org_id = optional_string(*body, "orgId", "", ok, res);
    if (!ok) return;
    const std::string trigger = optional_string(*body, "trigger", "", ok, res);
    if (!ok) return;
    if (!org_id.empty() && !require_member(service.store, user->id, org_id, res)) return;
    HistoryEntry entry{next_id(service.store, "hist_"),
                       org_id,
                       user->id,
                       *type,
                       trigger,
                       *original,
                       *refactored,
                       service_now(service)};
    service.store.history.push_back(entry);
    send_json(res, 201, {{"entry", history_json(entry)}});
  });

  server.Get("/api/history", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    std::string user_id, org_id;
    if (!check_access(service.store, req, res, user_id, org_id)) return;
    // SIZE_MAX stands for "no limit" when the parameter is absent.
    size_t limit = SIZE_MAX;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      size_t value = 0;
      // from_chars accepts only plain digits: "10" passes, while "+10", " 10", "-1", "10x", "0"
      // and values too large for size_t all get 400.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size() || value == 0) {
        send_error(res, 400, "O parâmetro 'limit' deve ser um número inteiro positivo.");
        return;
      }
      limit = value;
    }
    const std::string only_user = req.get_param_value("userId");
    nlohmann::json list = nlohmann::json::array();
    for (const HistoryEntry* e : visible_entries(service.store, user_id, org_id)) {
      // The limit counts only entries actually added, so with userId set, limit=2 gives at most
      // two entries by that user.
      if (list.size() >= limit) break;
      // The userId filter runs after the visibility rules, so it can narrow the list but never
      // widen it.
      if (!only_user.empty() && e->user_id != only_user) continue;
      list.push_back(history_json(*e));
    }
    send_json(res, 200, {{"history", list}});
  });

  server.Get("/api/history/stats", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(service.store.mutex);
    std::string user_id, org_id;
    if (!check_access(service.store, req, res, user_id, org_id)) return;
    const auto entries = visible_entries(service.store, user_id, org_id);
    // Types other than "refactor" and "command" still count towards total but towards neither of
    // these.
    const auto count = [&](const char* type) {
      return std::count_if(entries.begin(), entries.end(), [&](const HistoryEntry* e) { return e->type == type; });
    };
    // For example, entries of types refactor, command and other give total 3, refactors 1 and
    // commands 1.
    send_json(res, 200, {{"total", entries.size()}, {"refactors", count("refactor")}, {"commands", count("command")}});
  });
}

}  // namespace devservice
