// Starts the service in-process on free loopback ports for one test and
// stops it afterwards. The service's clock can be moved forward.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "service.hpp"

namespace devservice_test {

using nlohmann::json;

// Each test gets a fresh service: SetUp starts it with no faults and TearDown destroys it by
// resetting `running`. A test that needs other settings resets `running`, changes a field such as
// request_deadline_ms and calls start again.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override { running.reset(); }

  void start(devservice::Faults faults) {
    devservice::Config config;
    // Port 0 with the ports read back afterwards lets the fixture find the free ports the header
    // describes, so parallel test runs need no fixed numbers.
    config.port = 0;
    config.stream_delay_ms = 0;
    config.request_deadline_ms = request_deadline_ms;
    config.fast_hash = true;
    config.faults = std::move(faults);
    // Every call adds clock_offset_ms to the real clock, so storing 60'000 moves the service's
    // time one minute ahead without sleeping. The lambda captures this, which is why TearDown
    // destroys the service before the fixture's own fields go away.
    config.now = [this] { return devservice::Clock::now() + std::chrono::milliseconds(clock_offset_ms.load()); };
    running = devservice::start_service(config);
    ASSERT_TRUE(running);
    port = devservice::service_port(*running);
    control = devservice::control_port(*running);
  }

  // A new client on each call; httplib takes these timeouts in seconds, so 2 s to connect and 5 s
  // to read.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(2);
    c.set_read_timeout(5);
    return c;
  }

  httplib::Client control_client() const {
    httplib::Client c("127.0.0.1", control);
    c.set_connection_timeout(2);
    c.set_read_timeout(5);
    return c;
  }

  // Returns the "token" field of a 200 answer, and an empty string when there is no answer or
  // another status; a 200 body without "token" makes at() throw.
  std::string sign_in(const std::string& email = "demo@wendra.dev", const std::string& password = "wendra-demo") {
    auto res = client().Post("/api/auth/sign-in/email", json{{"email", email}, {"password", password}}.dump(),
                             "application/json");
    EXPECT_TRUE(res);
    if (!res || res->status != 200) return {};
    return json::parse(res->body).at("token").get<std::string>();
  }

  static httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  httplib::Result get(const std::string& path, const std::string& token) { return client().Get(path, bearer(token)); }
  httplib::Result post(const std::string& path, const std::string& token, const std::string& body) {
    return client().Post(path, bearer(token), body, "application/json");
  }
  // Serialises the JSON and forwards it to the string overload, so both send the same headers.
  httplib::Result post(const std::string& path, const std::string& token, const json& body) {
    return post(path, token, body.dump());
  }

  // Goes to the control port, not the service port; the tests send an empty object to end the
  // switches they set.
  void set_faults(const json& faults) {
    auto res = control_client().Post("/__control/faults", faults.dump(), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  // Reaches into the live service's state, so it is only usable while `running` holds a service.
  devservice::Store& store() { return devservice::service_state(*running).store; }

  // Starts empty with a null deleter, so the reset before a restart is harmless; start_service
  // supplies the real deleter.
  std::unique_ptr<devservice::RunningService, void (*)(devservice::RunningService*)> running{nullptr, nullptr};
  // start reads this value, so a change only takes effect at the next start.
  int request_deadline_ms = 10'000;  // set before start()
  int port = 0;
  int control = 0;
  // Atomic so the test thread can change it while the service reads it through config.now.
  std::atomic<long long> clock_offset_ms{0};
};

// The caller must already have checked that the result holds an answer; a body that is not JSON
// makes parse throw.
inline json body_json(const httplib::Result& res) { return json::parse(res->body); }

}  // namespace devservice_test
