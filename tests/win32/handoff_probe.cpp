// Hands the installer file named on the command line to the installer hand-off with the update's
// arguments, as the updater does after the signature check. Prints why when it returns.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/installer_handoff.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream file(argv[1], std::ios::binary);
  std::string installer((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto handed =
      wendra::platform::win32::hand_off_to_installer(installer, wendra::platform::win32::update_installer_arguments());
  std::printf("returned: %s\n", handed ? "success" : handed.error().c_str());
  return 1;
}
