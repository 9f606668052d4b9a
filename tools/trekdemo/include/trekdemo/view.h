// The tool's map view: 480 x 272 pixels, heading-up around the position,
// at one of the zoom levels; the view transform that places map points on
// the screen as the map view does, and the seam of the drawer that fills a
// frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trekdemo/town.h"

class kxCMapSet;

namespace trekdemo {

inline constexpr int32_t kViewWidth = 480, kViewHeight = 272;
// The map view follows the position in the middle of its frame.
inline constexpr int32_t kMarkerX = kViewWidth / 2, kMarkerY = kViewHeight / 2;
inline constexpr int32_t kZoomLevels = 10;
// Metres per pixel of zoom step 1..10: map view levels 5..14.
double MetresPerPixel(int32_t zoom);

// Heading-up view: the position at (kMarkerX, kMarkerY), the heading
// (turned by whole degrees, as the map view turns) up.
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

// Native RGB565 colours of the position marker and of the driven track
// (the map palette's default magenta).
inline constexpr uint16_t kMarkerFill = 0xF800;     // red
inline constexpr uint16_t kMarkerOutline = 0x0000;  // black
inline constexpr uint16_t kTrackColour = 0xF017;    // 240, 0, 184

// The seam of the map drawing: fills a frame of kViewWidth x kViewHeight
// RGB565 pixels for the view and draws the position marker at the centre.
class IViewDrawer {
 public:
  virtual ~IViewDrawer() = default;
  virtual const char* Name() const = 0;
  // A full redraw of the view; false when nothing could be drawn.
  virtual bool Draw(const ViewTransform& view, std::vector<uint16_t>* pixels) = 0;
};

// The loaded map's drawer: the map set that `mapSet` gives (asked at the
// first frame; false frames while it has none) drawn by the map view of a
// map control over it - its style table, labels, point symbols and raster
// maps - with the driven track and the position marker as its overlays.
std::unique_ptr<IViewDrawer> MakeMapSetDrawer(std::function<kxCMapSet*()> mapSet);

// Writes RGB565 pixels as a PNG; a contact sheet of frames (each halved)
// in rows of `columns`.
bool WriteFramePng(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width,
                   int32_t height);
bool WriteContactSheet(const std::string& path, const std::vector<std::vector<uint16_t>>& frames,
                       int32_t columns);

}  // namespace trekdemo
