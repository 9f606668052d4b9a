// The recorder view library's run: the recorder screen of this build over
// the host's objects, the library's dialog stack in the host's list while
// it lasts.
#include "addmedia.h"
#include "recorder.h"
#include "recorder/voxdeck.h"
#include "vxsave.h"

VoxdeckNavLink*& VoxdeckLink() {
  static VoxdeckNavLink* link = nullptr;
  return link;
}

int VoxdeckRecorder(HINSTANCE resources, HWND parent, SysCompMgr* manager, CMediaLibClient* library,
                    VoxdeckNavLink* navLink, PlayerBinding* player, CMPtrArray* dialogStacks) {
  AddMediaState& state = AddMedia();
  state.player = player;
  state.dialogStacks = dialogStacks;
  AddMediaDialogStack* stack = AddMediaStack();
  const bool listed = dialogStacks && dialogStacks->Add(stack) >= 0;
  if (SysIsCardPresent()) UiSetCardInserted(1);
  state.resources = resources;
  state.manager = manager;
  state.library = library;
  state.navLink = navLink;
  VoxdeckLink() = navLink;
  UiInitResBitmaps(manager);
  RecorderVoxdeck::RunRecorder(resources, parent);
  UiFreeResBitmaps();
  if (listed)
    if (const int32_t at = dialogStacks->Find(stack); at >= 0) dialogStacks->RemoveAt(at, 1);
  state = AddMediaState{};
  VoxdeckLink() = nullptr;
  return 1;
}
