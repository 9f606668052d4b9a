// The library's entry points: the host's objects stored for the call, the
// library's dialog stack in the host's list while it runs, the picture
// cache from start to end.
#include "musicview/tuneshelf.h"

#include "media/playerbinding.h"
#include "media/transscrollbar.h"
#include "media/ptrcontainers.h"
#include "media/uibitmap.h"
#include "media/uidialogs.h"
#include "musicview/musicmenu.h"
#include "musicview/mvstate.h"
#include "musicview/recordings.h"

#define TUNESHELF_EXPORT extern "C" __attribute__((visibility("default")))

// Exported for the host; the library itself never touches it.
extern "C" {
__attribute__((visibility("default"))) int32_t nMusic = 0;
}

namespace {

int32_t OpenCount() { return int32_t(UiOpenDialogs().size()); }
HWND OpenAt(int32_t i) {
  const std::vector<HWND> open = UiOpenDialogs();
  return i >= 0 && size_t(i) < open.size() ? open[size_t(i)] : nullptr;
}
MvDialogStack g_stack{&OpenCount, &OpenAt};

// Stands in the host's list for the call; withdrawn on every way out.
class StackEntry {
 public:
  explicit StackEntry(CMPtrArray* list) : m_list(list) {
    if (m_list && m_list->Add(&g_stack) < 0) m_list = nullptr;
  }
  ~StackEntry() {
    if (!m_list) return;
    const int32_t last = m_list->Count() - 1;
    if (last >= 0 && m_list->GetAt(last) == &g_stack)
      m_list->RemoveAt(last, 1);
    else if (const int32_t at = m_list->Find(&g_stack); at >= 0)
      m_list->RemoveAt(at, 1);
  }
  StackEntry(const StackEntry&) = delete;
  StackEntry& operator=(const StackEntry&) = delete;

 private:
  CMPtrArray* m_list;
};

// A res.dat that is not there leaves the cache without its first picture.
bool PicturesThere() {
  UiBitmap* p = nullptr;
  if (!UiLoadResBitmap(1342, &p, 16)) return false;
  UiReleaseResBitmap(1342, 16);
  return true;
}

}  // namespace

TUNESHELF_EXPORT int32_t fnMusic(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                 SysCompMgr* manager, TuneshelfNavLink* navLink,
                                 PlayerBinding* binding, CMPtrArray* dialogStacks) {
  TransScrollBarInstall();
  MvState().binding = binding;
  MvState().client = library;
  StackEntry entry(dialogStacks);
  UiSetCardInserted(SysIsCardPresent());
  MvState().navLink = navLink;
  if (UiInitResBitmaps(manager) != 1 || !PicturesThere()) {
    UiFreeResBitmaps();
    return 2;
  }
  int32_t result = 2;
  if (auto* menu = new MusicMenuView(resources, manager, library)) {
    const INT_PTR run = menu->DoModal(resources, kUiDialogTemplate, parent);
    result = run == -1 ? 2 : int32_t(run);
    delete menu;
  }
  UiFreeResBitmaps();
  return result;
}

TUNESHELF_EXPORT int32_t fnRecording(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                     SysCompMgr* manager, int32_t recording,
                                     TuneshelfNavLink* navLink, PlayerBinding* binding,
                                     CMPtrArray* dialogStacks) {
  TransScrollBarInstall();
  MvState().binding = binding;
  MvState().client = library;
  MvState().navLink = navLink;
  StackEntry entry(dialogStacks);
  if (UiInitResBitmaps(manager) != 1 || !PicturesThere()) {
    UiFreeResBitmaps();
    return 2;
  }
  int32_t result = 2;
  if (auto* list = new RecordingListView(resources, manager, library, recording)) {
    const INT_PTR run = list->DoModal(resources, kUiDialogTemplate, parent);
    result = run == -1 ? 2 : int32_t(run);
    delete list;
  }
  UiFreeResBitmaps();
  return result;
}
