// pgfpack OUT: writes the shell's image pack (the program's name with
// ".pgf") from the generated artwork of its 157 image names.
#include <cstdio>

#include "pgfart.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pgfpack OUT.pgf\n");
    return 2;
  }
  const auto bytes = PgfArtPack().Bytes();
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
