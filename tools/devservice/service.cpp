#include "service.hpp"

#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "auth.hpp"
#include "cors.hpp"
#include "guarded_server.hpp"
#include "http_util.hpp"
#include "routes.hpp"

namespace devservice {

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr size_t kMaxBody = 1024 * 1024;
// A connection holds a worker for as long as it lasts (an open rewrite stream too): far more
// workers than a test opens at once, started only when needed.
constexpr size_t kMaxWorkers = 256;
constexpr size_t kMaxHeaderFields = 100;
constexpr time_t kKeepAliveSeconds = 2;  // an idle connection is closed after this wait

// Answers with JSON where httplib itself refused a request (unknown route,
// body too large) and left the body empty.
httplib::Server::HandlerResponse json_error_body(const httplib::Request&, httplib::Response& res) {
  if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  switch (res.status) {
    case 404: send_error(res, 404, "Rota não encontrada."); break;
    case 413: send_error(res, 413, "O corpo da requisição passa de 1 MiB."); break;
    default: send_error(res, res.status, "A requisição não pôde ser atendida."); break;
  }
  return httplib::Server::HandlerResponse::Handled;
}

void common_settings(httplib::Server& server) {
  // httplib's default also sets SO_REUSEPORT, which lets a second instance
  // share the port silently; keep only SO_REUSEADDR (quick rebinding).
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Without it a reply's head and body wait on the client's delayed ACK (about 40 ms each).
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(kMaxBody);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.new_task_queue = [] { return new GrowingPool(kMaxWorkers); };
  server.set_error_handler(httplib::Server::HandlerWithResponse(json_error_body));
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::cout << "devservice: request failed: " << what << std::endl;
    send_error(res, 500, "Erro interno do serviço.");
  });
}

ConnectionLimits connection_limits(const Config& config) {
  ConnectionLimits limits;
  limits.request_deadline = std::chrono::milliseconds(config.request_deadline_ms);
  limits.max_header_fields = kMaxHeaderFields;
  limits.max_workers = kMaxWorkers;
  return limits;
}

std::unique_ptr<GuardedServer> make_main_server(Service& service) {
  auto server = std::make_unique<GuardedServer>(connection_limits(service.config));
  common_settings(*server);
  install_routes(*server, service);
  install_control_routes(*server, service);
  return server;
}

}  // namespace

struct RunningService {
  Service service;
  int port = 0;
  int control_port = 0;

  std::mutex mutex;                     // guards `main`
  std::unique_ptr<GuardedServer> main;  // null while refusing
  std::thread main_thread;              // serves, and rebinds after a refusal ends

  GuardedServer control;
  std::thread control_thread;
  std::atomic<bool> control_finished{false};
};

namespace {

// Waits until the server's accept loop runs, so that stop() takes effect.
void stop_when_running(httplib::Server& server, const std::atomic<bool>& finished) {
  while (!server.is_running() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.stop();
}

// httplib closes a bound socket only through stop(), and stop() acts only on
// a running server: run it briefly to close it.
void close_bound_server(httplib::Server& server) {
  std::atomic<bool> finished{false};
  std::thread listener([&] {
    server.listen_after_bind();
    finished = true;
  });
  stop_when_running(server, finished);
  listener.join();
}

// Serves the main port; a refusal stops listening, the end of one binds the
// same port again.
void serve_main(RunningService& r, std::unique_ptr<GuardedServer> first) {
  Switches& s = r.service.switches;
  std::unique_ptr<GuardedServer> server = std::move(first);
  while (true) {
    {
      std::unique_lock lock(s.mutex);
      s.changed.wait(lock, [&] { return s.stopping || !s.faults.refuse; });
      if (s.stopping) return;
    }
    if (!server) {
      server = make_main_server(r.service);
      if (!server->bind_to_port(kHost, r.port)) {
        std::cout << "devservice: could not bind port " << r.port << " again; retrying" << std::endl;
        server.reset();
        if (!pause_ms(s, 100, false)) return;
        continue;
      }
      server->widen_listen_backlog();
    }
    {
      std::lock_guard lock(s.mutex);
      s.main_refusing = false;
    }
    s.changed.notify_all();
    std::atomic<bool> finished{false};
    httplib::Server* current = server.get();
    std::thread listener([&] {
      current->listen_after_bind();
      finished = true;
    });
    {
      std::unique_lock lock(s.mutex);
      s.changed.wait(lock, [&] { return s.stopping || s.faults.refuse; });
    }
    stop_when_running(*current, finished);
    listener.join();
    server.reset();
    {
      std::lock_guard lock(s.mutex);
      s.main_refusing = true;
    }
    s.changed.notify_all();
  }
}

void stop_running(RunningService* r) {
  if (!r) return;
  stop_switches(r->service.switches);
  if (r->main_thread.joinable()) r->main_thread.join();
  if (r->control_thread.joinable()) {
    stop_when_running(r->control, r->control_finished);
    r->control_thread.join();
  }
  delete r;
}

}  // namespace

TimePoint service_now(const Service& service) { return service.config.now ? service.config.now() : Clock::now(); }

void reset_store(Service& service) {
  std::lock_guard lock(service.store.mutex);
  Store& s = service.store;
  s.users.clear();
  s.organizations.clear();
  s.memberships.clear();
  s.commands.clear();
  s.history.clear();
  s.brand_profiles.clear();
  s.sessions.clear();
  s.handback_codes.clear();
  s.user_events.clear();
  s.next_id = 1;
  seed_store(s, SeedOptions{service.config.demo_email, service.demo_password_hash, service_now(service)});
}

void set_faults(Service& service, Faults faults) {
  const bool refuse = faults.refuse;
  replace_faults(service.switches, std::move(faults));
  // Answer only once the main port is closed or open again, so that a caller's next request
  // meets the state it asked for.
  Switches& s = service.switches;
  std::unique_lock lock(s.mutex);
  s.changed.wait_for(lock, std::chrono::seconds(2), [&] { return s.stopping || s.main_refusing == refuse; });
}

void install_routes(httplib::Server& server, Service& service) {
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.method == "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
    const Faults faults = current_faults(service.switches);
    if (!fault_applies(faults, req.path)) return httplib::Server::HandlerResponse::Unhandled;
    if (faults.stall_head_ms > 0) pause_ms(service.switches, faults.stall_head_ms, true);
    if (faults.error_status > 0) {
      const nlohmann::json body = faults.error_body.is_null() ? nlohmann::json{{"message", "Falha simulada."}}
                                                              : faults.error_body;
      send_json(res, faults.error_status, body);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler(add_cors_headers);
  server.Options(".*", answer_preflight);

  add_auth_routes(server, service);
  add_desktop_auth_routes(server, service);
  add_organization_routes(server, service);
  add_command_routes(server, service);
  add_history_routes(server, service);
  add_refactor_routes(server, service);
}

std::unique_ptr<RunningService, void (*)(RunningService*)> start_service(Config config) {
  std::unique_ptr<RunningService, void (*)(RunningService*)> none(nullptr, stop_running);
  if (sodium_init() < 0) {
    std::cout << "devservice: libsodium could not start" << std::endl;
    return none;
  }
  auto* raw = new RunningService();
  std::unique_ptr<RunningService, void (*)(RunningService*)> r(raw, stop_running);
  Service& service = r->service;
  service.config = config;
  service.switches.faults = config.faults;
  service.switches.start_stream_delay_ms = config.stream_delay_ms;
  service.demo_password_hash = hash_password(config.demo_password, config.fast_hash);
  reset_store(service);

  auto server = make_main_server(service);
  if (config.port == 0) {
    r->port = server->bind_to_any_port(kHost);
  } else {
    r->port = server->bind_to_port(kHost, config.port) ? config.port : -1;
  }
  if (r->port <= 0) {
    std::cout << "devservice: could not bind " << kHost << ":" << config.port << std::endl;
    return none;
  }
  server->widen_listen_backlog();
  // Refusing from the start: the port is known, but nothing listens on it.
  if (config.faults.refuse) {
    close_bound_server(*server);
    server.reset();
    service.switches.main_refusing = true;  // no other thread runs yet
  }

  r->control.set_limits(connection_limits(config));
  common_settings(r->control);
  install_control_routes(r->control, service);
  r->control.set_post_routing_handler(add_cors_headers);
  r->control_port = config.control_port == 0
                        ? r->control.bind_to_any_port(kHost)
                        : (r->control.bind_to_port(kHost, config.control_port) ? config.control_port : -1);
  if (r->control_port <= 0) {
    std::cout << "devservice: could not bind the control port " << config.control_port << std::endl;
    if (server) close_bound_server(*server);
    return none;
  }
  r->control.widen_listen_backlog();
  r->control_thread = std::thread([raw] {
    raw->control.listen_after_bind();
    raw->control_finished = true;
  });
  r->main_thread = std::thread(serve_main, std::ref(*raw), std::move(server));
  return r;
}

int service_port(const RunningService& r) { return r.port; }
int control_port(const RunningService& r) { return r.control_port; }
Service& service_state(RunningService& r) { return r.service; }

}  // namespace devservice
