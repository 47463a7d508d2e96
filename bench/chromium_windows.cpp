#include "bench/chromium_windows.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace wendra::bench {

namespace {

using Clock = std::chrono::steady_clock;

std::string chromium_program() {
  const char* path = std::getenv("CHROMIUM_PATH");
  return path && *path ? path : "/usr/bin/chromium";
}

// Root needs --no-sandbox; the rest keeps a fresh profile from reaching out to the network
// (which this machine refuses) and from first-run work that is not the page's.
std::vector<std::string> browser_arguments(const std::string& profile, const PageServerHandle& page,
                                           const BrowserWindow& window, int left, int top) {
  return {chromium_program(),
          "--user-data-dir=" + profile,
          "--no-sandbox",
          "--disable-gpu",
          "--disable-quic",
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--password-store=basic",
          "--window-position=" + std::to_string(left) + "," + std::to_string(top),
          "--window-size=" + std::to_string(window.width) + "," + std::to_string(window.height),
          "--app=" + window_address(page, window.label, left, top, window.width, window.height)};
}

int spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The browser's own chatter (its refused connections, missing bus) is not the bench's output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool ended_within(int pid, std::chrono::milliseconds limit) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Asks the browser to quit, then ends whatever of its tree is left.
void stop_browser(int pid, const std::string& profile) {
  auto tree = process_tree(pid, profile);
  kill(pid, SIGTERM);
  if (!ended_within(pid, std::chrono::seconds(10))) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  for (int other : tree) {
    if (other != pid) kill(other, SIGKILL);
  }
}

}  // namespace

BrowserSample run_chromium_windows(const PageServerHandle& page, const std::vector<BrowserWindow>& windows,
                                   std::chrono::milliseconds settle) {
  BrowserSample sample;
  if (windows.empty() || page.port <= 0) return sample;
  char pattern[] = "/tmp/shell-bench-chromium-XXXXXX";
  if (!mkdtemp(pattern)) return sample;
  std::string profile = pattern;
  const auto limit = std::chrono::seconds(60);

  auto started = Clock::now();
  int browser = spawn(browser_arguments(profile, page, windows.front(), 0, 0));
  bool complete = browser > 0;
  if (complete) {
    auto loaded = wait_for_load(page, windows.front().label, limit);
    complete = loaded.has_value();
    if (loaded) sample.load_ms = std::chrono::duration<double, std::milli>(*loaded - started).count();
  }
  // Each further window is a second start with the same profile: it hands its --app over to the
  // running browser and ends. The first window is at the left, the others in a column beside it.
  int top = 0;
  for (std::size_t index = 1; complete && index < windows.size(); ++index) {
    if (index > 1) top += windows[index - 1].height + 10;
    int launcher = spawn(browser_arguments(profile, page, windows[index], windows.front().width + 10, top));
    complete = launcher > 0 && wait_for_load(page, windows[index].label, limit).has_value();
    if (launcher > 0 && !ended_within(launcher, limit)) {
      kill(launcher, SIGKILL);
      waitpid(launcher, nullptr, 0);
    }
  }
  if (complete) {
    std::this_thread::sleep_for(settle);
    sample.memory = tree_memory(process_tree(browser, profile));
  }
  sample.complete = complete;
  if (browser > 0) stop_browser(browser, profile);
  std::error_code ignored;
  std::filesystem::remove_all(profile, ignored);
  return sample;
}

}  // namespace wendra::bench
