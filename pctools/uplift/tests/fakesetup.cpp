// Stand-in for the driver setup program: appends its arguments, one per
// line and a blank line after them, to the file UPLIFT_SETUP_RECORD names.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* record = std::getenv("UPLIFT_SETUP_RECORD");
  if (!record) return 2;
  std::FILE* f = std::fopen(record, "a");
  if (!f) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fprintf(f, "\n");
  std::fclose(f);
  return 0;
}
