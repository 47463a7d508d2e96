// Claims the single-instance lock as the program does: `probe <identifier> [link]`. The first
// start prints "first" and then "message <link>" or "message show" for each later start; a
// later start prints nothing of its own unless it got no answer, and ends with 0 (handed over) or
// 1 (no answer).
#include <glib.h>

#include <cstdio>

#include "platform/gtk/desktop_services.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::optional<std::string> link;
  if (argc > 2) link = argv[2];
  using wendra::platform::InstanceClaim;
  wendra::platform::AppContext context;
  context.identity.identifier = argv[1];
  auto claim = wendra::platform::gtk::claim_single_instance(context, link, [](std::optional<std::string> message) {
    std::printf("message %s\n", message ? message->c_str() : "show");
    std::fflush(stdout);
  });
  if (claim == InstanceClaim::handed_over) return 0;
  if (claim == InstanceClaim::unanswered) return 1;
  std::printf("first\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
