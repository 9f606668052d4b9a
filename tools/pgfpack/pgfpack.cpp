// pgfpack OUT ART_DIR: writes the shell's image pack (the program's name
// with ".pgf") from the rendered artwork of its 157 image names.
#include <cstdio>

#include "pgfart.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pgfpack OUT.pgf ART_DIR\n");
    return 2;
  }
  ShellImagePackWriter pack;
  std::string error;
  if (!PgfArtPack(argv[2], &pack, &error)) {
    std::fprintf(stderr, "pgfpack: %s\n", error.c_str());
    return 1;
  }
  const auto bytes = pack.Bytes();
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "pgfpack: cannot write %s\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::fprintf(stderr, "pgfpack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
