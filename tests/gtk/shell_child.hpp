#pragma once
#include <string>

namespace wendra::shell_test {

// A shell with the test page and the product's data directory, for the restart test:
//   "write-and-restart" <value>: stores the value in main's local storage, restarts the program
//     (the same command line), and after the restart prints "stored: <value read back>";
//   "read": prints "stored: <value>" (JSON) and ends.
int run_storage_child(const std::string& mode, const std::string& value);

}  // namespace wendra::shell_test
