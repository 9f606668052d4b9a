// Process-wide records the application manager fills at start: the object
// store's limits, the product variant, the application's paths, and the
// custom-position flag. Filled on the main thread before the user
// interface starts; read-only afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"

// Most items the user's store may hold; all 0 until the manager sets them.
struct UdsLimits {
  int32_t WP_GC = 0;  // waypoints plus geocaches
  int32_t Trails = 0;
  int32_t Routes = 0;
  int32_t RoutePoints = 0;  // points in one route
  static UdsLimits* Instance();
  // True when one more item fits beside `count` under `limit` (0: none fit).
  static bool Allows(int32_t limit, int32_t count) { return count < limit; }
  // True when the cached waypoints and geocaches reach the limit (with a
  // limit of 0 at once). Defined with the name caches (items).
  static bool PointsFull();
  // True when the stored routes reach the limit (with a limit of 0 at
  // once). Defined with the name caches.
  static bool RoutesFull();
  // True when the stored trails reach the limit; with a limit of 0 as
  // soon as one trail is stored. Defined with the name caches.
  static bool TrailsFull();
};

// 1 "WBQ0", 2 "WBQ1", 3 "WBQ2", 4 "BRENLO0", 5 "BRENLO1"; 0 for any other.
int32_t GetProductVariant();
void SetProductVariant(int32_t variant);
// The variant of a [VERSION] ProductName, matched exactly.
int32_t ProductVariantOf(const char* productName);

// The [PATH] and [SARVIK_IMAGES] values of the ini file.
class AppPaths {
 public:
  static AppPaths* Instance();
  // Reads the engine manager's ini file; true when Graphics,
  // BrenloMediaRoot, IconsRoot and BrenloAppRoot are all set.
  bool Load();

  std::string graphics;
  std::string mediaRoot;
  std::string appRoot;
  std::string marineIndex;   // MarineMaps + "marine.imi"
  std::string factoryCalib;  // BrenloMediaRoot + "SensFactoryCalib.ini"
  std::string userCalib;     // BrenloMediaRoot + "SensUserCalib.ini"
  std::string mapData;
  std::u16string iconsRoot;
  std::u16string baseMapName;
  std::u16string emptyMapName;
};

// Whether the folder [PATH] BrenloMediaRoot names exists.
bool IsMediaRootPresent();
// Whether `path` begins with the media root, letter case aside; never for
// a path shorter than the root or without a root.
bool IsOnMediaRoot(const WCHAR* path);

bool GetCustomPositionEnabled();
void SetCustomPositionEnabled(bool on);

// Appends "\" unless the text already ends with one (an empty text gets one).
void EnsureTrailingBackslash(std::u16string& text);

// Decimal ini value: leading blanks, one sign, digits up to the first
// other character; 0 for none.
int32_t IniDecimal(const char* text);
