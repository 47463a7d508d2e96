// The in-process entrance of the test control.
#include <cstdlib>
#include <cstring>

#include "control_protocol.hpp"
#include "fake_webview2_control.h"

// A null request counts as empty text; the reply is copied into malloc memory that the caller
// hands back through fake_webview2_free, or null if allocation fails.
char* fake_webview2_control(const char* request_json) {
  std::string reply = fake_webview2::perform_request(request_json ? request_json : "");
  char* copy = static_cast<char*>(std::malloc(reply.size() + 1));
  if (copy) std::memcpy(copy, reply.c_str(), reply.size() + 1);
  return copy;
}

void fake_webview2_free(char* reply) { std::free(reply); }
