// A stand-in installer for the hand-off test: writes its arguments, one a line, to the file
// named by WENDRA_TEST_INSTALLER_RECORD and ends.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* record = std::getenv("WENDRA_TEST_INSTALLER_RECORD");
  if (!record) return 3;
  std::FILE* file = std::fopen(record, "w");
  if (!file) return 4;
  std::fputs("started\n", file);
  for (int index = 1; index < argc; ++index) std::fprintf(file, "%s\n", argv[index]);
  std::fclose(file);
  return 0;
}
