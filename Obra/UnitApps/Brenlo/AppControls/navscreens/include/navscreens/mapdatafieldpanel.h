// The map's data-field panel: four live data fields in a two-by-two grid
// over the bottom of the map, on a slide container that also draws the
// map's scale bar. A tap on a cell opens the data-field chooser (screen 80,
// reached as the map screen's key 300) with the cell's type; the pick is
// applied at the panel's next message and stored in saved setting
// 0x0D011075 (four int32 types for cells 300-303; 1, 13, 19, 20 without
// it). The map control makes the one panel and adds it to the map widget.
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mapscreens/mapcontrol.h"
#include "peg/pegthing.h"
#include "ui/slidingpanel.h"

class CDataFieldPanel;
class CIconText;
class ovnCNamedObjectMap;

constexpr uint32_t SS_MAP_DATA_FIELDS_ID = 0x0D011075u;

// The scale text of the map under the panel, and its font.
using MapScaleText = std::function<std::u16string()>;

// The slide container: its background, the scale bar, its state's bitmap
// and the cells.
class CMapScaleSlide : public CSlidingPanel {
 public:
  CMapScaleSlide(const PegRect& rect, MapScaleText scale);
  void Draw() override;
  // The cells' signals go on to the panel.
  int Message(const PegMessage& m) override;

 private:
  MapScaleText m_scale;
};

class CMapDataFieldPanel : public PegWindow, public MapPanelArea {
 public:
  static constexpr WORD kFirstCell = 300;

  CMapDataFieldPanel(const PegRect& rect, ovnCNamedObjectMap* map, WORD id, MapScaleText scale);
  ~CMapDataFieldPanel() override;

  void Draw() override;
  int Message(const PegMessage& m) override;
  // Before and after a modal map screen: the container closes and takes
  // its lower slide rectangle.
  void ResetLayout();

  int32_t FieldType(int cell) const { return cell >= 1 && cell <= 4 ? m_types[cell - 1] : 0; }
  int CurrentCell() const { return m_currentCell; }
  CIconText* Cell(int cell) const { return cell >= 1 && cell <= 4 ? m_cells[cell - 1] : nullptr; }
  CIconText* Marker() const { return m_marker; }
  CDataFieldPanel* DataFields() const { return m_fields; }
  CMapScaleSlide* Slide() const { return m_slide; }
  // The top of the highest data field.
  SHORT DataTop() const override;

 private:
  void ApplyPick();

  CMapScaleSlide* m_slide = nullptr;
  CIconText* m_cells[4] = {};
  CIconText* m_marker = nullptr;
  ovnCNamedObjectMap* m_map;
  int32_t m_types[4] = {1, 13, 19, 20};
  int m_currentCell = 0;
  CDataFieldPanel* m_fields = nullptr;
};

// The map control's maker of the panel: its own rectangle with the top 96
// pixels above the bottom.
PegThing* MakeMapDataFieldPanel(const PegRect& mapRect, ovnCNamedObjectMap* map,
                                MapScaleText scale);
