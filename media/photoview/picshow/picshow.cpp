// The library's two entry points and its state for the length of a call.
#include "photoview/picshow.h"

#include "ce/module.h"
#include "ce/process.h"
#include "media/imgcodec.h"
#include "media/medialibclient.h"
#include "media/playerbinding.h"
#include "media/ptrcontainers.h"
#include "media/sys.h"
#include "media/transscrollbar.h"
#include "media/uibitmap.h"
#include "media/uidialogs.h"
#include "photoview/photolistdlg.h"
#include "photoview/pvlibrary.h"
#include "photoview/videoplay.h"

#define PICSHOW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The host's background music as the photo view asks it: playing, and
// stopped (the player unloaded) before a clip plays.
class BindingMusic : public PvMusicLink {
 public:
  explicit BindingMusic(PlayerBinding* binding) : m_binding(binding) {}
  int32_t GetState() override { return m_binding->GetPlayState(); }
  void Stop() override { m_binding->Unload(); }

 private:
  PlayerBinding* m_binding;
};

// What the entry points keep beside the screens' shared state.
struct EntryState {
  void* musicLink = nullptr;
  CMPtrArray* dialogStacks = nullptr;
};
EntryState g_state;

int32_t OpenCount() { return int32_t(UiOpenDialogs().size()); }
HWND OpenAt(int32_t i) {
  const std::vector<HWND> open = UiOpenDialogs();
  return i >= 0 && size_t(i) < open.size() ? open[size_t(i)] : nullptr;
}
LibDialogStack g_dialogStack{&OpenCount, &OpenAt};

// Stands in the host's list while a call runs; withdrawn on every way out.
class StackEntry {
 public:
  explicit StackEntry(CMPtrArray* list) : m_list(list) {
    if (m_list && m_list->Add(&g_dialogStack) < 0) m_list = nullptr;
  }
  ~StackEntry() {
    if (!m_list) return;
    const int32_t last = m_list->Count() - 1;
    if (last >= 0 && m_list->GetAt(last) == &g_dialogStack)
      m_list->RemoveAt(last, 1);
    else if (const int32_t at = m_list->Find(&g_dialogStack); at >= 0)
      m_list->RemoveAt(at, 1);
  }
  StackEntry(const StackEntry&) = delete;
  StackEntry& operator=(const StackEntry&) = delete;

 private:
  CMPtrArray* m_list;
};

}  // namespace

PICSHOW_EXPORT int fnPhoto(HINSTANCE resources, HWND parent, intptr_t spare, void*,
                           CMediaLibClient* library, SysCompMgr* manager, void* navLink,
                           void* musicLink, CMPtrArray* dialogStacks) {
  TransScrollBarInstall();
  g_state.musicLink = musicLink;
  PvLibraryState& state = PvState();
  if (SysIsCardPresent()) state.cardPresent = 1;
  if (!manager) return 2;
  // The navigation link is the host's PvNavLink, the music player link its
  // player binding.
  state.link = static_cast<PvNavLink*>(navLink);
  BindingMusic music(static_cast<PlayerBinding*>(musicLink));
  state.music = musicLink ? &music : nullptr;
  g_state.dialogStacks = dialogStacks;
  StackEntry entry(dialogStacks);
  state.manager = manager;
  state.library = library;
  state.resources = resources;

  auto* engine = new ThumbEngineClient(manager);
  state.engine = engine;
  int result = 1;
  if (engine->Setup(kPvThumbFormat, kPvThumbWidth, kPvThumbHeight) &&
      UiInitResBitmaps(manager) == 1) {
    if (auto* dialog =
            new PhotoListDlg(reinterpret_cast<void*>(spare), library, engine, nullptr, nullptr)) {
      // A module without the template runs no screen: that is no success.
      result = dialog->DoModal(resources, kUiDialogTemplate, parent) == -1 ? 1 : 0;
      delete dialog;
    }
  }
  UiFreeResBitmaps();
  engine->Release();
  delete engine;
  state = PvLibraryState{};
  return result;
}

PICSHOW_EXPORT int fnPreviewVideo(HWND parent, const WCHAR* clip, CMPtrArray* dialogStacks) {
  TransScrollBarInstall();
  SysCompMgr* manager = nullptr;
  if (SysCompMgrCreate(nullptr, &manager) != 0 || !manager) return 1;
  const uint32_t heap = 0;  // allocations from the C heap
  int result = 1;
  {
    g_state.dialogStacks = dialogStacks;
    StackEntry entry(dialogStacks);
    if (SysCompMgrSetProp(manager, kPropMemoryPool, &heap, sizeof heap) == 0 &&
        UiInitResBitmaps(manager) == 1) {
      SysCompMgrRegister(manager, kClassJpegDecoder, kTypeImageDecoder, 2, 3, JpegDecoderCreate);
      WCHAR path[260] = {};
      const DWORD n = GetModuleFileNameW(nullptr, path, 260);
      WCHAR* slash = n ? SysWcsRChr(path, u'\\') : nullptr;
      // Without the program's path nothing can be shown: a failure.
      if (slash && size_t(slash - path) + 12 < 260) {
        SysWcsCopy(slash, u"\\Reskit.dll");
        if (HMODULE reskit = LoadLibraryW(path)) {
          {
            // The camera's preview has no navigation link.
            PvState().resources = reskit;
            PvState().manager = manager;
            VideoPlayDlg view(reskit, manager, clip);
            view.View().SetPreview(1);
            result = view.DoModal(reskit, kUiDialogTemplate, parent) == -1 ? 1 : 0;
          }
          PvState() = PvLibraryState{};
          FreeLibrary(reskit);
        }
      }
    }
    UiFreeResBitmaps();
  }
  SysCompMgrDestroy(manager);
  return result;
}
