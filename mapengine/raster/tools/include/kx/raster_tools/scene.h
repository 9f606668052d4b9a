// The scripted scene of the raster scene tool and the PNG files it writes.
// The scene exercises every canvas operation the map view uses: thick
// polylines with vertex dots, styled lines whose phases run on through their
// vertices, plain, patterned and gradient polygons, and keyed and alpha symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/raster/canvas.h"

inline constexpr int32_t kSceneWidth = 320;
inline constexpr int32_t kSceneHeight = 240;

// The canvas classes the tool draws on, with the file name of each picture.
struct kxSceneClass {
  const char* name;  // "565Q", "565S", "555", "pair"
  bool rgb555;
};
const std::vector<kxSceneClass>& kxSceneClasses();

// Draws the scene into pixels (kSceneWidth x kSceneHeight) on a canvas of the
// named class; returns false for an unknown name.
bool kxDrawScene(const char* className, std::vector<uint16_t>* pixels);

// Writes 16-bit pixels as an 8-bit RGB PNG (each channel widened by repeating
// its top bits, so the 16-bit value can be read back exactly).
bool kxWriteScenePng(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width,
                     int32_t height, bool rgb555);
// Reads such a PNG back into 16-bit pixels of the given format.
bool kxReadScenePng(const std::string& path, bool rgb555, std::vector<uint16_t>* pixels,
                    int32_t* width, int32_t* height);
