// Seed inputs of a fuzz target. A target that writes its own seeds says
//   TREK_FUZZ_SEEDS(write_seeds)
// with `void write_seeds(trek_fuzz::Seeds&)`; run with TREK_FUZZ_SEEDS=<folder>
// set, it writes them there and exits (scripts/fuzz.sh does this first).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace trek_fuzz {

struct Seeds {
  std::string folder;
  int count = 0;
  void add(const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/seed" + std::to_string(count++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  void add(const std::string& text) { add(std::vector<uint8_t>(text.begin(), text.end())); }
};

}  // namespace trek_fuzz

#define TREK_FUZZ_SEEDS(writer)                                \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {         \
    if (const char* folder = std::getenv("TREK_FUZZ_SEEDS")) { \
      trek_fuzz::Seeds seeds{folder};                          \
      writer(seeds);                                           \
      std::exit(0);                                            \
    }                                                          \
    return 0;                                                  \
  }
