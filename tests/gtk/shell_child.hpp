#pragma once
#include <string>

namespace wendra::shell_test {

// A short-lived shell with the test page and the product's data directory, for what needs a
// process of its own:
//   "write-and-restart" <value>: stores the value in main's local storage, restarts the program
//     (the same command line), and after the restart prints "stored: <value read back>";
//   "read": prints "stored: <value>" (JSON) and ends;
//   "close-main": closes main as its close button does, prints what the shell then reports
//     about it, emits events and sends requests to main, prints whether main's view and content
//     manager were finalized, and ends with exit code 7 through exit_app;
//   "deep-link" <flag file>: holds the single-instance lock; main's page subscribes to the
//     deep-link event, the flag file is written, and the first links the page receives are
//     printed as "links: <JSON>, current before: <JSON of get_current before subscribing>" before the process ends. Any
//     "wendra:" argument is the link the process starts with; a later start with a link hands it over.
int run_shell_child(const std::string& mode, const std::string& value);

}  // namespace wendra::shell_test
