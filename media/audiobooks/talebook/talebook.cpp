// The library's one export and its state for the length of a call.
#include "abkit.h"
#include "audiobooks/talebook.h"
#include "bookdialogs.h"

#define TALEBOOK_EXPORT extern "C" __attribute__((visibility("default")))

TALEBOOK_EXPORT int32_t fnAudioBook(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                    SysCompMgr* manager, void* navLink, PlayerBinding* binding,
                                    CMPtrArray* hostStacks) {
  TalebookState& s = Talebook();
  s.cardPresent = SysIsCardPresent();
  s.resources = resources, s.client = library, s.manager = manager, s.navLink = navLink;
  s.binding = binding, s.hostStacks = hostStacks;
  // The host finds this call's dialogs through its list while it runs.
  static int32_t dialogStack = 0;
  const bool listed = hostStacks && hostStacks->Add(&dialogStack) >= 0;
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
