// What the first map control puts into the map widget and its map view
// before anything is drawn: the bitmaps of special and map-object symbols,
// the cursor, position-marker and north-arrow bitmaps, the palette entries
// of topographic lines (from the mounted map image's ini texts), the
// overlay line and area styles, and the scale texts of the 24 zoom levels
// in five unit systems. The widget takes them through MapSetupTarget, so
// the tables stand apart from its drawing. Bitmaps come from the UI
// layer's image table by index (null past its end), texts from the string
// table. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peg/pegrecords.h"

constexpr int kMapLineStyleWords = 77;
constexpr int kMapAreaStyleWords = 54;
constexpr int kMapZoomLevels = 24;
constexpr int kMapScaleSystems = 5;
constexpr int kMapMarkerBitmaps = 16;

// Bitmap groups of the marker tables.
enum MapMarkerGroup { kMapCursorGroup = 0, kMapPositionGroup = 1, kMapNorthGroup = 2 };

class MapSetupTarget {
 public:
  virtual ~MapSetupTarget() = default;
  virtual void SetSpecialSymbol(int32_t symbol, const PegBitmap* bitmap) = 0;
  virtual void SetObjectSymbol(uint16_t typeCode, const PegBitmap* bitmap, uint32_t value) = 0;
  virtual void SetPaletteEntry(int32_t index, uint16_t rgb565) = 0;
  virtual void SetLineStyle(int32_t style, const uint32_t (&words)[kMapLineStyleWords]) = 0;
  virtual void SetAreaStyle(int32_t style, const uint32_t (&words)[kMapAreaStyleWords]) = 0;
  virtual void SetMarkerBitmap(MapMarkerGroup group, int32_t index, const PegBitmap* bitmap) = 0;
  virtual void SetFixedNorthArrow(const PegBitmap* bitmap) = 0;
  // Text slot: 0 metric, 1 statute with feet, 2 nautical with metres, 3
  // nautical with feet, 4 statute with yards. Level 1-24.
  virtual void SetScaleText(int32_t level, int32_t slot, const std::u16string& text) = 0;
  // Bitmap k (1-15) of a group is stored only when k and the mask share no
  // bit; bitmap 0 always.
  virtual uint32_t OverrideMask() const = 0;
};

// The initial override mask: every bit but the lowest four.
constexpr uint32_t kMapInitialOverrideMask = ~0xFu;

void LoadSpecialSymbols(MapSetupTarget& target);
void LoadObjectSymbols(MapSetupTarget& target);
// The topographic colours of the second loaded map image (when there is
// one), then the fixed palette entries and the overlay styles; again after
// every map reload.
void SetUpColoursAndStyles(MapSetupTarget& target, const std::vector<std::string>& loadedPaths);
// The fixed north arrow, the cursor and the position-marker bitmaps.
void LoadBitmapTables(MapSetupTarget& target);
// North-arrow set 0 (A), 1 (B) or 2 (C); another value loads nothing.
void LoadNorthArrowSet(MapSetupTarget& target, int32_t set);
// In the language current now.
void LoadScaleTexts(MapSetupTarget& target);
// The scale texts (string ids 300-419) in the program's string table.
void RegisterScaleTexts();
// Line style 62 of the saved tracks: widths by zoom class, the pattern word.
void InstallSavedTrackLineStyle(MapSetupTarget& target);

// A colour name of the map ini texts, whole and without regard to case;
// 0x0000 for any other name.
uint16_t MapColorByName(const char* name);
// Bit 0: `*thin` set, bit 1: `*thick` set, from the map ini records of the
// second path (the last record wins); 0 with fewer than two paths or when
// the image's texts do not read.
uint32_t ReadTopoLineColors(const std::vector<std::string>& loadedPaths, uint16_t* thin,
                            uint16_t* thick);

// The string id of a level's scale text in a slot (0 for none).
uint16_t ScaleTextId(int32_t level, int32_t slot);
