// The GPS status screens. The satellites list (class 3155, screen 44): one
// text row per satellite in view, by number, with its signal, elevation,
// azimuth and a mark ("*" used in the fix, "W" an augmentation satellite,
// numbers 33-51). The sky view (class 3154, screen 43): a sky plot with a
// dot per satellite by azimuth and elevation, a bar of signal strength
// each, and two data fields the user picks through the chooser (screen 80)
// and that persist in saved setting 0x0D011076.
//
// Both consume the location data provider's satellite records: the
// delivery callback (provider's thread) copies the record into the UI's
// process-wide copy under its lock and posts kit message 0x4002; the UI
// thread reads the copy under the same lock. Subscribed from construction,
// unsubscribed while not current and on close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ovnbccomponent.h"
#include "ovnldprecords.h"
#include "ui/basecontrol.h"

class CDataFieldPanel;
class CIconText;
class CListControl;

constexpr ovnDataID_t SS_SKYVIEW_FIELDS_ID = 0x0D011076u;
constexpr WORD kMsgDataDelivered = 0x4002;

class CSatellitesListControl : public CBaseControl, public ovnBCComponent {
 public:
  static constexpr uint16_t kClassId = 3155;
  static constexpr WORD kListId = 2;
  static constexpr const WCHAR* kHeader = u"  No.     SNR     ELEV     AZ      Pos";

  CSatellitesListControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                         const LayoutNode* node);
  ~CSatellitesListControl() override;

  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  void Subscribe();
  void Refill();
  bool Subscribed() const { return m_subscribed; }
  CListControl* List() const { return m_list; }
  // The row of one satellite.
  static std::u16string RowText(const ovnSatellite_t& s);

 private:
  static void OnDataDelivered(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                              ovnCData<>* data);
  void Unsubscribe();

  ovnBCComponent* m_publisher = nullptr;
  bool m_subscribed = false;
  CListControl* m_list = nullptr;
  // The satellites of the rows shown, in row order.
  ovnSatellite_t m_shown[OVN_MAX_SATELLITES] = {};
};

class CSkyViewControl : public CBaseControl, public ovnBCComponent {
 public:
  static constexpr uint16_t kClassId = 3154;
  static constexpr WORD kFocusHolder = 3;

  struct PlotSlot {
    int32_t azimuth = 0;
    int16_t elevation = 0;
    int32_t prn = 0;
    uint8_t used = 0;
    uint8_t sbas = 0;
    int32_t snr = 0;
    bool operator==(const PlotSlot&) const = default;
  };

  CSkyViewControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                  const LayoutNode* node);
  ~CSkyViewControl() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  void Draw() override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

  void Subscribe();
  void Refresh();
  void SetFocusState(WORD messageType, bool moveFocus = true);
  void StoreFieldTypes();
  // The chooser's pick, when it made one, into the edited box.
  void ApplyPick();

  int32_t FieldTypeA() const { return m_typeA; }
  int32_t FieldTypeB() const { return m_typeB; }
  uint16_t FixState() const { return m_fixState; }
  const PlotSlot* Slots() const { return m_slots; }
  PegRect PlotRect() const { return {m_plotLeft, m_plotTop, m_plotRight, m_plotBottom}; }
  CDataFieldPanel* Panel() const { return m_panel; }
  bool Subscribed() const { return m_subscribed; }

  // 0 no signal, 1 weak (1-27), 2 strong; 3 used, or an augmentation
  // satellite while there is a fix.
  int ColourState(const PlotSlot& s) const;
  // Where the dot of a slot is centred.
  PegPoint DotCentre(const PlotSlot& s) const;
  // The bars area: left, top, right, bottom.
  PegRect BarsArea() const;
  // What the last drawing redrew: 0 everything, 1 the bars and the boxes,
  // 2 the boxes only (tests and the benchmark read it).
  int LastDrawingPart() const { return m_lastPart; }

 private:
  static void OnDataDelivered(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                              ovnCData<>* data);
  void Unsubscribe();
  void DrawLetter(WORD text, WORD badge, int x, int y, PegColour colour);
  // The plot's background, letters and dots; the bars area and its bars
  // (of slot `only` alone when given: the caller clips to its column).
  void DrawPlot();
  void DrawBars(int only = -1);
  // A slot's dot and its bar as drawn (elevation below 1: neither).
  bool SameDot(const PlotSlot& a, const PlotSlot& b) const;
  bool SameBar(const PlotSlot& a, const PlotSlot& b) const;
  void Focus(PegThing* box);

  int32_t m_typeA = 1, m_typeB = 3;
  int32_t m_saved[2] = {1, 3};
  CDataFieldPanel* m_panel = nullptr;
  CIconText* m_box1 = nullptr;
  CIconText* m_box2 = nullptr;
  CIconText* m_editedBox = nullptr;
  int32_t m_editedType = 0;
  ovnBCComponent* m_publisher = nullptr;
  bool m_subscribed = false;
  uint16_t m_fixState = 0;
  uint8_t m_showSbas = 0;
  SHORT m_plotLeft = 0, m_plotTop = 0, m_plotRight = 0, m_plotBottom = 0;
  int32_t m_backgroundImage = 0;
  PlotSlot m_slots[OVN_MAX_SATELLITES];
  // The panel's once-a-second redraw (kit message 14) redraws only what
  // changed since the last drawing; any other drawing redraws everything.
  bool m_paintRequest = false;
  bool m_everDrawn = false;
  uint16_t m_drawnFixState = 0;
  PlotSlot m_drawn[OVN_MAX_SATELLITES];
  int m_lastPart = 0;
};

void JoinSatelliteScreens();
