// The map used modally by other screens: pick a position (with the name of
// the map object there and the terrain height), show one position, or show
// a path with its length or a region. Each opens a modal map control
// (class 3125) over the main one, lends it the one map widget, runs the
// kit's loop until the control closes and gives the widget back with its
// zoom level restored. Positions are (longitude, latitude) in 1e-5 degree.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kx/mapview/overlay.h"
#include "peg/pegrecords.h"
#include "peg/pegthing.h"

constexpr uint16_t kModalMapControlClass = 3125;
// Modal results.
constexpr int32_t kMapModalNone = 0, kMapModalCancelled = 1, kMapModalSelected = 2;
constexpr WORD kTitleFont = 41, kTitleBackground = 218;
constexpr WORD kPickTitleText = 613, kShowTitleText = 819;
constexpr WORD kKmText = 688, kMilesText = 739, kNauticalText = 749;

// x itself when integral; else towards minus infinity.
double FloorToDouble(double x);
// Degrees to 1e-5 degree, halves away from zero in the upward sense:
// -0.000015 -> -1, 0.000015 -> 2, -0.000016 -> -2.
int32_t DegreesToMapUnits(double degrees);

// The modal control's title over the top of the map: a tiled background
// (image 218) and its text centred in font 41, outlined.
class MapTitleBar : public PegThing {
 public:
  explicit MapTitleBar(const PegRect& rect);
  void Draw() override;
  // Copied (at most 127 characters) or borrowed.
  void SetText(const WCHAR* text, bool copy);
  const WCHAR* Text() const { return m_text; }

 private:
  const WCHAR* m_text = nullptr;
  WCHAR m_buffer[128] = {};
  const PegBitmap* m_background;
  const PegFont* m_font;
};

// A button of two bitmaps that signals its parent (0x8004 + 16 x id) when
// the pen or Enter lets go of it.
class MapBitmapButton : public PegThing {
 public:
  MapBitmapButton(const PegRect& rect, WORD id, const PegBitmap* normal, const PegBitmap* pressed);
  void Draw() override;
  int Message(const PegMessage& m) override;
  bool IsPressed() const { return m_pressed; }

 private:
  void RepaintParent();
  void Signal();
  const PegBitmap* m_normal;
  const PegBitmap* m_pressedBitmap;
  bool m_pressed = false;
};

// A path as one line (style 30) in a palette colour.
class PositionLineOverlay final : public kxIOverlaySource {
 public:
  PositionLineOverlay(const std::vector<std::pair<int32_t, int32_t>>& positions, int32_t colour);
  bool Query(const double bounds[4], int32_t zoomClass, const double home[2]) override;
  bool NextItem(kxOverlayItem_t* item) override;
  void End() override {}
  const std::vector<kxOverlayPoint_t>& Points() const { return m_points; }

 private:
  std::vector<kxOverlayPoint_t> m_points;
  int32_t m_colour;
  bool m_pending = false;
};

// Enter picks, ESC cancels. On a pick `*out` gets the cursor's position,
// `name` (when given, `nameSize` bytes with the terminator) the name of the
// map object under it (unchanged when there is none) and `height` the
// terrain sample there; on ESC nothing is written. `start` null: from the
// map's reference position. 0 without a main map control.
int32_t PickPositionOnMap(int32_t out[2], char* name, size_t nameSize, const int32_t* start,
                          float* height);
// ESC leaves; the title says so ("Press ESC to exit"). 0 without a main
// map control.
int32_t ShowPositionOnMap(const int32_t position[2]);
// The hint ShowPositionOnMap shows.
void RegisterMapModalTexts();
// The path fitted into view with its length as the title unless one is
// given; 0 without a main map control or with fewer than two positions.
int32_t ShowPathOnMap(const std::vector<std::pair<int32_t, int32_t>>& positions, int32_t colour,
                      const WCHAR* title);
// The title ShowPathOnMap makes: the length in the widget's unit, "%.2f %s".
std::u16string PathLengthTitle(const std::vector<std::pair<int32_t, int32_t>>& positions,
                               int32_t labelMode);
// The view fitted to the corners (degrees), the path drawn, a button that
// closes with result 2.
int32_t ShowMapRegion(double lonA, double latA, double lonB, double latB,
                      const std::vector<std::pair<int32_t, int32_t>>& positions, int32_t colour,
                      const WCHAR* title);
