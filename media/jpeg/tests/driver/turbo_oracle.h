// libjpeg-turbo (libjpeg 62 API) as the independent oracle of the JPEG
// tests: raw-plane encodes and decodes, YCbCr scanline encodes with chosen
// sampling and restart intervals, and synthetic planes. Tests only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestPlanes {
  int32_t kind = 1;  // 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:0, 4 4:4:4
  int32_t width = 0, height = 0;
  int32_t components = 3;
  int32_t h[3] = {1, 1, 1}, v[3] = {1, 1, 1};  // sampling factors
  int32_t pitch[3] = {};                       // padded to whole MCUs
  int32_t rows[3] = {};
  std::vector<uint8_t> plane[3];
  const uint8_t* ptr[3] = {};
  void Finish();  // sets ptr
};

// Patterns: 0 smooth gradients with texture, 1 noise, 2 pixel checkerboard
// of 0 and 255 (coded data rich in 0xFF), 3 flat mid grey.
TestPlanes MakePlanes(int32_t kind, int32_t width, int32_t height, int32_t pattern,
                      uint32_t seed = 1);

// jpeg_write_raw_data, JDCT_IFAST, standard tables, no optimisation.
std::vector<uint8_t> TurboEncodeRaw(const TestPlanes& p, int32_t quality);
// jpeg_write_scanlines of YCbCr (or grey) pixels built from the planes'
// visible samples, with the planes' sampling and a restart interval.
std::vector<uint8_t> TurboEncodeScanlines(const TestPlanes& p, int32_t quality,
                                          int32_t restartInterval);

// jpeg_write_coefficients of one grey component: `blocks` (natural order,
// quantised values) row by row, widthBlocks x heightBlocks of them;
// standard Huffman tables, or tables fitted to the blocks when optimised.
std::vector<uint8_t> TurboEncodeCoefficients(int32_t widthBlocks, int32_t heightBlocks,
                                             const std::vector<std::vector<int16_t>>& blocks,
                                             bool optimise);

struct TurboRaw {
  int32_t width = 0, height = 0, components = 0;
  int32_t compWidth[3] = {}, compHeight[3] = {}, pitch[3] = {};
  std::vector<uint8_t> plane[3];
  bool ok = false;
};
// jpeg_read_raw_data at scale 1, with JDCT_ISLOW or (fast) JDCT_IFAST.
TurboRaw TurboDecodeRaw(const std::vector<uint8_t>& bytes, bool fast = false);

// Runs a shell command; its exit code, stdout in *out.
int32_t RunTool(const std::string& command, std::string* out);
bool HaveTool(const char* name);
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// libjpeg-turbo's published test images, in libjpeg-turbo/ of the folder
// TREK_REFDATA_DIR names (scripts/deps.sh fetches them there). The folder,
// or empty with *missing saying what is absent.
std::string ReferenceImagesFolder(std::string* missing);
// One image's bytes, or empty with *missing naming what is absent.
std::vector<uint8_t> ReferenceImage(const std::string& name, std::string* missing);
