// The library's entry points: one run of the add-media menu per call, the
// library's dialog stack standing in the host's list while it lasts.
#include "addmedia.h"
#include "menu.h"

namespace {

int32_t OpenCount() { return int32_t(UiOpenDialogs().size()); }
HWND OpenAt(int32_t i) {
  const std::vector<HWND> open = UiOpenDialogs();
  return i >= 0 && size_t(i) < open.size() ? open[size_t(i)] : nullptr;
}
AddMediaDialogStack g_stack{&OpenCount, &OpenAt};

}  // namespace

AddMediaDialogStack* AddMediaStack() { return &g_stack; }

int AddMediaInit(HINSTANCE resources, HWND parent, SysCompMgr* manager, CMediaLibClient* library,
                 HMODULE* cameraSlot, AddMediaNavLink* navLink, PlayerBinding* player,
                 CMPtrArray* dialogStacks) {
  AddMediaState& state = AddMedia();
  state.player = player;
  state.dialogStacks = dialogStacks;
  const bool listed = dialogStacks && dialogStacks->Add(&g_stack) >= 0;
  if (SysIsCardPresent()) UiSetCardInserted(1);
  state.resources = resources;
  state.library = library;
  state.navLink = navLink;
  state.manager = manager;
  UiInitResBitmaps(manager);
  if (!state.liveMenu) {
    if (auto* menu = new AddMediaMenuDlg(cameraSlot)) {
      state.liveMenu = menu;
      menu->DoModal(resources, kUiDialogTemplate, parent);
      delete menu;
      state.liveMenu = nullptr;
    }
  }
  UiFreeResBitmaps();
  // Our own entry leaves the list, wherever it stands now: the host walks
  // the list after the library is unloaded, so a stale one would point
  // into freed code, and another library's entry must stay.
  if (listed) {
    const int32_t last = dialogStacks->Count() - 1;
    if (last >= 0 && dialogStacks->GetAt(last) == &g_stack)
      dialogStacks->RemoveAt(last, 1);
    else if (const int32_t at = dialogStacks->Find(&g_stack); at >= 0)
      dialogStacks->RemoveAt(at, 1);
  }
  return 1;
}

int AddMediaExist() { return AddMedia().liveMenu ? 1 : 0; }

int AddMediaShow() {
  AddMediaMenuDlg* menu = AddMedia().liveMenu;
  if (!menu) return 0;
  if (menu->IsValid()) ShowWindow(menu->GetHandle(), 13);
  SetForegroundWindow(menu->GetHandle());
  const std::vector<HWND> open = UiOpenDialogs();
  if (!open.empty()) SetForegroundWindow(open.back());
  return 1;
}
