// wendra-devservice: the stand-in back-end service for running and testing Wendra.
#include <csignal>
#include <iostream>
#include <pthread.h>

#include "options.hpp"
#include "service.hpp"

int main(int argc, char** argv) {
  devservice::Config config;
  bool help = false;
  std::string error;
  if (!devservice::parse_options(std::vector<std::string>(argv + 1, argv + argc), config, help, error)) {
    std::cerr << "wendra-devservice: " << error << "\n" << devservice::usage_text();
    return 2;
  }
  if (help) {
    std::cout << devservice::usage_text();
    return 0;
  }

  // Block the stop signals before any thread starts, so that only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto running = devservice::start_service(config);
  if (!running) return 1;
  std::cout << "Listening on http://127.0.0.1:" << devservice::service_port(*running) << "\n"
            << "Control on http://127.0.0.1:" << devservice::control_port(*running) << "\n"
            << "Demo account: " << config.demo_email << " / " << config.demo_password << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  std::cout << "Stopping" << std::endl;
  running.reset();
  return 0;
}
