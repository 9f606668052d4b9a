// The navigation commands of the map screens' menus: Create Waypoint,
// Backtrack, Cancel Route, Local Info and Go To. Each is a small object
// whose Execute the menu calls when the user picks its entry. They confirm
// with the user where a running route would be lost, drive the route
// manager, arm the route's alarms through the alarm glue, and hand over to
// the next screen through the edited-item slot or the shared place record
// and a screen-flow event. Positions come from the current map control:
// its cursor's when the cursor is shown, else its view's centre. UI thread.
#pragma once

#include <cstdint>

#include "ce/types.h"

class CMapControlBase;
class PegThing;

// Dialog screens and their text control; 304 is yes.
enum : uint16_t {
  kDialogQuestion = 59,
  kDialogWarning = 60,
  kDialogNotice = 66,
  kDialogText = 302,
  kDialogYes = 304,
};
// Flow event messages: through the flow map's next screen, or its key table.
enum : uint16_t { kMsgFlowEvent = 0x4005, kMsgFlowKey = 0x400C };

// The English texts of the commands and the menu, for programs without a
// string table. Registering twice adds nothing.
void RegisterNavMenuTexts();

class CNavCommand {
 public:
  virtual ~CNavCommand() = default;
  virtual void Execute() = 0;
};

// Carries where it came from and how it hands over: a flow event with the
// code (a key-table event with the flag).
class CFlowCommand : public CNavCommand {
 public:
  CFlowCommand(PegThing* control, int32_t code, bool flag)
      : control(control), code(code), flag(flag) {}
  PegThing* control;
  int32_t code;
  bool flag;
};

class CCreateWaypointCommand : public CFlowCommand {
 public:
  using CFlowCommand::CFlowCommand;
  void Execute() override;
};
class CBacktrackCommand : public CNavCommand {
 public:
  void Execute() override;
};
class CCancelRouteCommand : public CNavCommand {
 public:
  void Execute() override;
};
class CLocalInfoCommand : public CFlowCommand {
 public:
  using CFlowCommand::CFlowCommand;
  void Execute() override;
};
class CGoToCommand : public CNavCommand {
 public:
  void Execute() override;
};

// A new waypoint at the map position (altitude from the map's terrain, else
// 0) with the next default name in the edited-item slot, then the event.
// At the unit's point limit only a warning.
void CreateWaypointCommand(const CFlowCommand& command);
void BacktrackCommand();
void CancelRouteCommand();
// The shared place record: the map cursor's position and the first named
// place there (else the position's text), or "Current Location" at the
// current position; then the event.
void LocalInfoCommand(const CFlowCommand& command);
// A route from the current position to the map cursor, with its alarms.
void GoToCommand();
// Posted to the top screen, whose flow map resolves it.
void PostFlowEvent(const CFlowCommand& command);

// The dialog's answer (the control that ended it, 304 yes); through the
// screen controller when there is one.
int NavDialog(uint16_t screen, const WCHAR* text);
