// The rewrite: a chunked answer of `data: ` lines with a pause between lines, while fewer than
// `kMaxOpenStreams` streams are open.
#include <memory>

#include "auth.hpp"
#include "http_util.hpp"
#include "rewrite_voice.hpp"
#include "routes.hpp"

namespace devservice {

// Each request runs in two phases. First it validates, checks access and computes the whole
// rewrite under the store lock. Only after that lock is gone does it reserve a stream slot and
// stream the text.
void add_refactor_routes(httplib::Server& server, Service& service) {
  server.Post("/api/refactor", [&](const httplib::Request& req, httplib::Response& res) {
    std::string result;
    {
      // The lock is held only inside this block. `profile` points into `brand_profiles` and is
      // used only here, so the map cannot change under it while it is read.
      std::lock_guard lock(service.store.mutex);
      const User* user = require_user(service.store, req, res);
      if (!user) return;
      auto body = read_json_object(req, res);
      if (!body) return;
      auto text = required_string(*body, "text", res);
      if (!text) return;
      bool ok = true;
      const std::string org_id = optional_string(*body, "orgId", "", ok, res);
      if (!ok) return;
      const BrandProfile* profile = nullptr;
      // An empty `orgId` skips both the membership check and the profile lookup, and the rewrite
      // runs with a null profile. A member org that has no profile also leaves it null.
      if (!org_id.empty()) {
        if (!require_member(service.store, user->id, org_id, res)) return;
        auto it = service.store.brand_profiles.find(org_id);
        if (it != service.store.brand_profiles.end()) profile = &it->second;
      }
      result = rewrite_with_voice(*text, profile);
    }

    // The slot is taken only after every check has passed, so a rejected request never holds one.
    StreamSlot slot = take_stream_slot(service.streams);
    if (!slot) {
      // The client is told to close with the answer, so that the connection holds no worker for a
      // keep-alive wait.
      res.set_header("Connection", "close");
      res.set_header("Retry-After", "1");
      send_error(res, 503, "Muitas reescritas abertas ao mesmo tempo. Tente novamente.");
      return;
    }

    const Faults faults = current_faults(service.switches);
    // A `stream_delay_ms` fault overrides the pause. Without one, the start-up delay is read under
    // the switches mutex.
    int delay_ms = faults.stream_delay_ms.value_or(0);
    if (!faults.stream_delay_ms) {
      std::lock_guard lock(service.switches.mutex);
      delay_ms = service.switches.start_stream_delay_ms;
    }
    // The lines live in a shared_ptr because httplib keeps copies of the provider lambda after
    // this handler returns. Capturing `slot` there releases the stream's place only when the last
    // copy goes.
    auto lines = std::make_shared<std::vector<std::string>>(stream_lines(split_into_chunks(result), faults));
    const int stall_ms = faults.stall_mid_stream_ms;

    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider("text/event-stream; charset=utf-8",
                                     [&service, lines, delay_ms, stall_ms, slot](size_t, httplib::DataSink& sink) {
                                       for (size_t i = 0; i < lines->size(); ++i) {
                                         if (i > 0 && delay_ms > 0 && !pause_ms(service.switches, delay_ms, false))
                                           return false;
                                         if (!sink.write((*lines)[i].data(), (*lines)[i].size())) return false;
                                         if (i == 0 && stall_ms > 0 && !pause_ms(service.switches, stall_ms, true))
                                           return false;
                                       }
                                       sink.done();
                                       return true;
                                     });
  });
}

}  // namespace devservice
