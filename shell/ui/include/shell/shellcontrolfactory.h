// The shell's control factory: turns a layout record of tag 2 that names
// one of the shell's control classes into its screen. Each screen class
// joins the table where it is built; a listed class nobody joined, or one
// the table does not list, builds nothing. UI thread only.
//
// Record body (the UI layer's tag-2 record, little-endian):
//   0  4 x int16  left, top, right, bottom
//   8  uint16     class id        10 uint16  instance (control) id
//  12  uint32     extra value (the text input dialog's)
//  16  uint32     list handle of the control's children (0: none)
#pragma once

#include <cstdint>

#include "ui/basecontrol.h"
#include "ui/layoutloader.h"

struct ShellControlArgs {
  uint16_t classId;
  uint16_t id;
  PegRect rect;
  const LayoutNode* children;
  uint32_t extra;
  ovnCNamedObjectMap* context;
};
using ShellControlMaker = CBaseControl* (*)(const ShellControlArgs& args);

constexpr uint16_t kShellMainScreenClass = 5;
// The kit font the factory registers before it makes the main screen.
constexpr uint32_t kShellFactoryFont = 33;

class ShellControlFactory : public ControlFactoryBase {
 public:
  static ShellControlFactory* Instance();

  // A null parent: true, nothing made. A class of the table: the control
  // added to the parent and initialised (a failed initialisation removes
  // and destroys it); the answer is the initialisation's. Else false.
  bool Create(PegThing* parent, const LayoutRecordBuffer& record,
              ovnCNamedObjectMap* context) override;
  bool Handles(uint32_t tag) override { return tag == 2; }

  // False for a class id the shell's table does not list.
  static bool JoinClass(uint16_t classId, ShellControlMaker maker);
  static bool IsListedClass(uint16_t classId);
};
