// The library's one export and its state for the length of a call.
#include "abkit.h"
#include "audiobooks/talebook.h"
#include "bookdialogs.h"
#include "media/transscrollbar.h"
#include "photoview/picshow.h"

#define TALEBOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The library's open kit dialogs as the host sees them, in opening order.
int32_t OpenCount() { return int32_t(UiOpenDialogs().size()); }
HWND OpenAt(int32_t i) {
  const std::vector<HWND> open = UiOpenDialogs();
  return i >= 0 && size_t(i) < open.size() ? open[size_t(i)] : nullptr;
}
LibDialogStack g_dialogStack{&OpenCount, &OpenAt};
}  // namespace

TALEBOOK_EXPORT int32_t fnAudioBook(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                    SysCompMgr* manager, TalebookNavLink* navLink,
                                    PlayerBinding* binding, CMPtrArray* hostStacks) {
  TransScrollBarInstall();
  TalebookState& s = Talebook();
  s.cardPresent = SysIsCardPresent();
  s.resources = resources, s.client = library, s.manager = manager, s.navLink = navLink;
  s.binding = binding, s.hostStacks = hostStacks;
  // The host finds this call's dialogs through its list while it runs.
  const bool listed = hostStacks && hostStacks->Add(&g_dialogStack) >= 0;
  s.cardPresent = SysIsCardPresent();
  int32_t result = kTalebookNotStarted;
  if (UiInitResBitmaps(manager) == 1) {
    auto* home = new AudiobookHomeDialog();
    result = int32_t(home->DoModal(resources, kUiDialogTemplate, parent));
    if (result == -1) result = kTalebookNotStarted;
    delete home;
  }
  if (listed && hostStacks->Count() > 0) hostStacks->RemoveAt(hostStacks->Count() - 1, 1);
  UiFreeResBitmaps();
  return result;
}
