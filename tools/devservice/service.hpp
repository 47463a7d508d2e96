// The stand-in back-end service: configuration, shared state, start and stop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "faults.hpp"
#include "store.hpp"
#include "stream_slots.hpp"

namespace httplib {
class Server;
}

namespace devservice {

struct Config {
  int port = 3000;           // 0: pick a free port
  int control_port = 0;      // the control listener's own port; 0: pick a free port
  int stream_delay_ms = 30;  // pause between the lines of a rewrite stream
  // Time a client has to send one request's head and body; slower ones are cut off.
  int request_deadline_ms = 10'000;
  std::string demo_email = "demo@wendra.dev";
  std::string demo_password = "wendra-demo";
  // Cheapest valid password-hash limits, for tests; never for real accounts.
  bool fast_hash = false;
  Faults faults;
  // The service's clock; null: the system clock. Tests move time with it.
  std::function<TimePoint()> now;
};

// Everything the handlers share.
struct Service {
  Config config;
  Store store;
  Switches switches;
  StreamSlots streams;
  std::string demo_password_hash;
};

TimePoint service_now(const Service& service);

struct RunningService;

// Binds the loopback address and starts serving on background threads.
// Returns null (after a line on standard output) when a port cannot be bound.
std::unique_ptr<RunningService, void (*)(RunningService*)> start_service(Config config);

int service_port(const RunningService& running);
int control_port(const RunningService& running);
Service& service_state(RunningService& running);

// Replaces the switches and applies `refuse` at once.
void set_faults(Service& service, Faults faults);

// Puts the store back to its seeded state (the demo password stays).
void reset_store(Service& service);

// Registers every route and the shared handlers on a server.
void install_routes(httplib::Server& server, Service& service);
void install_control_routes(httplib::Server& server, Service& service);

}  // namespace devservice
