// The tool's map view: 480 x 272 pixels, heading-up around the position,
// at one of the zoom levels; the view transform that places map points on
// the screen, and the seam of the drawer that fills a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trekdemo/town.h"

class kxCCanvas;
class kxCMapSet;

namespace trekdemo {

inline constexpr int32_t kViewWidth = 480, kViewHeight = 272;
// The position sits centred, a little below the middle (more map ahead).
inline constexpr int32_t kMarkerX = 240, kMarkerY = 180;
inline constexpr int32_t kZoomLevels = 10;
// Metres per pixel of zoom level 1..10.
double MetresPerPixel(int32_t zoom);

// Heading-up view: the position at (kMarkerX, kMarkerY), the heading up.
class ViewTransform {
 public:
  ViewTransform(GeoPoint centre, double heading, int32_t zoom);
  // Screen pixel (may lie outside the frame).
  void ToScreen(GeoPoint p, double* x, double* y) const;
  GeoPoint ToMap(double x, double y) const;
  GeoPoint Centre() const { return m_centre; }
  double Heading() const { return m_heading; }
  int32_t Zoom() const { return m_zoom; }

 private:
  GeoPoint m_centre;
  double m_heading;
  int32_t m_zoom;
  double m_mpp, m_sin, m_cos, m_lonMetres, m_latMetres;
};

// Native RGB565 colours of the demo view.
inline constexpr uint16_t kMarkerFill = 0xF800;     // red
inline constexpr uint16_t kMarkerOutline = 0x0000;  // black
inline constexpr uint16_t kTrackColour = 0xC954;    // purple: the driven track
inline constexpr uint16_t kLabelColour = 0x5940;    // dark brown: street names

// Draws the position marker (an arrow pointing up, the heading) centred at
// (x, y) on the canvas.
void DrawPositionMarker(kxCCanvas* canvas, int32_t x, int32_t y);

// The seam of the map drawing: fills a frame of kViewWidth x kViewHeight
// RGB565 pixels for the view and draws the position marker at the centre.
class IViewDrawer {
 public:
  virtual ~IViewDrawer() = default;
  virtual const char* Name() const = 0;
  // Whether the frames carry street names.
  virtual bool Labelled() const { return false; }
  // A full redraw of the view; false when nothing could be drawn.
  virtual bool Draw(const ViewTransform& view, std::vector<uint16_t>* pixels) = 0;
};

// The plain drawer: the map renderer over the demo town's own features
// (lake, park, river, streets by class, points of interest).
std::unique_ptr<IViewDrawer> MakeTownDrawer(const Town& town);

// The loaded map's drawer: the map set that `mapSet` gives (asked at the
// first frame; false frames while it has none) drawn through the map set's
// engine view - its areas, water, streets and points of interest - with the
// driven track and the position marker as overlays.
std::unique_ptr<IViewDrawer> MakeMapSetDrawer(std::function<kxCMapSet*()> mapSet);

// Writes RGB565 pixels as a PNG; a contact sheet of frames (each halved)
// in rows of `columns`.
bool WriteFramePng(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width,
                   int32_t height);
bool WriteContactSheet(const std::string& path, const std::vector<std::vector<uint16_t>>& frames,
                       int32_t columns);

}  // namespace trekdemo
