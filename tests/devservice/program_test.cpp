// The program itself: options, and a run as a separate process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "options.hpp"
#include "service_fixture.hpp"

namespace devservice_test {
namespace {

// --fault takes a name or name=value and can be repeated, each one adding a switch. paths is split
// on commas, and --faults adds switches from a JSON object next to them.
TEST(ProgramOptions, ReadsPortsDelaysAndFaults) {
  devservice::Config config;
  bool help = false;
  std::string error;
  ASSERT_TRUE(devservice::parse_options(
      {"--port", "0", "--stream-delay-ms", "5", "--demo-password", "segredo-longo", "--fault", "crlf", "--fault",
       "stall-head=250", "--fault", "paths=/api/refactor,/api/history", "--faults", R"({"errorLine":"x"})"},
      config, help, error))
      << error;
  EXPECT_EQ(config.port, 0);
  EXPECT_EQ(config.stream_delay_ms, 5);
  EXPECT_EQ(config.demo_password, "segredo-longo");
  EXPECT_TRUE(config.faults.crlf);
  EXPECT_EQ(config.faults.stall_head_ms, 250);
  EXPECT_EQ(config.faults.paths, (std::vector<std::string>{"/api/refactor", "/api/history"}));
  EXPECT_EQ(config.faults.error_line, "x");

  // Each of these is refused: a port out of range, an option without its value, an unknown fault,
  // a non-numeric duration, a short password, broken JSON and an unknown option. help and error
  // are reused across the calls.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--port", "70000"},
                                              {"--port"},
                                              {"--fault", "melt"},
                                              {"--fault", "stall-head=soon"},
                                              {"--demo-password", "short"},
                                              {"--faults", "{"},
                                              {"--verbose"}}) {
    devservice::Config c;
    EXPECT_FALSE(devservice::parse_options(bad, c, help, error)) << bad[0];
  }
}

// With port 0 the system picks a port. A second service started on that same port fails instead of
// sharing it.
TEST(ProgramPorts, ATakenPortIsReportedNotShared) {
  devservice::Config config;
  config.port = 0;
  config.fast_hash = true;
  auto first = devservice::start_service(config);
  ASSERT_TRUE(first);
  config.port = devservice::service_port(*first);
  auto second = devservice::start_service(config);
  EXPECT_FALSE(second);
}

// Runs the real program with --port 0, reads the printed port, asks it, stops it.
TEST(Program, PrintsTheChosenPortAndStopsOnSigterm) {
  // The pipe carries the child's stdout to the parent.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // In the child, stdout is pointed at the pipe's write end and both ends are closed before exec.
  // _exit(127) runs only if exec fails, and skips the exit handlers the forked copy inherited.
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(DEVSERVICE_PROGRAM, DEVSERVICE_PROGRAM, "--port", "0", "--fast-hash", "--demo-password", "uma-senha-de-teste",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its write end, so fgets sees end-of-file once the child is gone.
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  char line[256];
  int port = 0;
  std::string printed;
  // Reads at most three lines. The first gives the chosen port, and the demo account line must be
  // among the three.
  for (int i = 0; i < 3 && std::fgets(line, sizeof line, lines); ++i) {
    printed += line;
    if (i == 0) std::sscanf(line, "Listening on http://127.0.0.1:%d", &port);
  }
  EXPECT_GT(port, 0) << printed;
  EXPECT_NE(printed.find("Demo account: demo@wendra.dev / uma-senha-de-teste\n"), std::string::npos) << printed;

  // Only when a port was read does the test probe the running program, including a sign-in with
  // the password given on its command line.
  if (port > 0) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_connection_timeout(2);
    auto res = cli.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto signed_in = cli.Post("/api/auth/sign-in/email",
                              R"({"email":"demo@wendra.dev","password":"uma-senha-de-teste"})", "application/json");
    EXPECT_EQ(signed_in->status, 200);
  }

  kill(pid, SIGTERM);
  int status = 0;
  pid_t done = 0;
  // Waits up to 500 × 10 ms = 5 s for an exit after SIGTERM. If none comes, the child is killed
  // and reaped so no process is left, and the test fails.
  for (int i = 0; i < 500 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the program did not stop on SIGTERM";
  } else {
    // A clean stop means a normal exit with status 0, not death by the signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::fclose(lines);
}

}  // namespace
}  // namespace devservice_test
