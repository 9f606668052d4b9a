// The application's control factory: turns a layout record of tag 2 into
// the application control its class id names. The record's word at offset
// 8 holds (control id << 16) | class id; offset 0 the rectangle, offset 16
// the layout node's list handle. Each class joins the table where it is
// built, with its own constructor; a class id the table lists but nobody
// joined, or one the table does not list, builds nothing. UI thread only.
//
// Record body (24 bytes, little-endian):
//   0  4 x int16  left, top, right, bottom
//   8  uint16     class id (3100-3239)
//  10  uint16     control id
//  12  uint32     not read
//  16  uint32     list handle of the control's children (0: none)
//  20  uint32     sub-layout (the reader's business)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/basecontrol.h"
#include "ui/layoutloader.h"

class kxCDbHandle;

struct ControlArgs {
  uint16_t classId;
  uint16_t id;
  PegRect rect;
  const LayoutNode* node;
  ovnCNamedObjectMap* map;
  kxCDbHandle* dbHandle;  // the calling thread's map database (map control only)
};

// A new control (null when it could not be made) and how to initialise it.
struct MadeControl {
  PegThing* control;
  bool (*initialize)(PegThing* control);
};
using ControlMaker = MadeControl (*)(const ControlArgs& args);

// Initialises a CBaseControl.
bool InitializeBaseControl(PegThing* control);

class ControlFactory : public ControlFactoryBase {
 public:
  static ControlFactory* Instance();

  bool Create(PegThing* parent, const LayoutRecordBuffer& record,
              ovnCNamedObjectMap* context) override;
  bool Handles(uint32_t tag) override { return tag == 2; }

  // Adds the control to its parent (a notebook takes it as its next page)
  // and initialises it; a control whose initialisation fails is removed
  // and destroyed. False for a null control or a notebook without tabs.
  static bool AttachControl(PegThing* parent, MadeControl made);

  // Puts a class on the table; false for an id the table does not list.
  static bool JoinClass(uint16_t classId, ControlMaker maker);
  // True for the class ids the application's layouts may name.
  static bool IsListedClass(uint16_t classId);
  // True once a class has joined: the factory makes it.
  static bool IsJoinedClass(uint16_t classId);
};

// The map control base: the factory makes the last map control built the
// current one, and a map control that goes away clears it, so nothing is
// left pointing at a destroyed control.
// What the menus and commands ask of the current map: whether its panning
// cursor is shown, the cursor's position (else the view's centre) as
// longitude and latitude, the terrain height at a position (false without
// data) and the names of the map features at a position.
class CMapControlBase : public CBaseControl {
 public:
  using CBaseControl::CBaseControl;
  ~CMapControlBase() override;
  virtual bool IsMapCursorShown() const { return false; }
  virtual bool GetMapCenter(double* longitude, double* latitude) const {
    (void)longitude, (void)latitude;
    return false;
  }
  virtual bool GetMapElevationAt(double longitude, double latitude, double* metres) const {
    (void)longitude, (void)latitude, (void)metres;
    return false;
  }
  virtual std::vector<std::u16string> NamedPlacesAt(double longitude, double latitude) const {
    (void)longitude, (void)latitude;
    return {};
  }
};
constexpr uint16_t kMapControlClass = 3124;
CMapControlBase* CurrentMapControl();
void SetCurrentMapControl(CMapControlBase* control);
