// fnPreView: the file's checks, its kind and the dialog of that kind.
#include <cstring>

#include "ce/files.h"
#include "media/uibitmap.h"
#include "peekview.h"

namespace {

PreviewState g_state;
constexpr int32_t kPathCapacity = 260;
constexpr UINT kMsgClosePlayView = 0x1005;

int32_t StackCount() { return int32_t(UiOpenDialogs().size()); }
HWND StackAt(int32_t index) {
  const auto open = UiOpenDialogs();
  return index >= 0 && size_t(index) < open.size() ? open[size_t(index)] : nullptr;
}
PreviewDialogStack g_stack = {&StackCount, &StackAt};

// The path when it ends within the capacity, else empty.
bool Terminated(const WCHAR* path, int32_t capacity) {
  if (!path) return false;
  for (int32_t i = 0; i < capacity; ++i)
    if (path[i] == 0) return i > 0;
  return false;
}

bool IsFile(const WCHAR* path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Asks before the host's music is stopped; false when the user keeps it.
// The play views are found by their window text: their class is the kit's.
bool TakeAudio() {
  PlayerBinding* player = g_state.player;
  if (!player) return true;
  if (player->GetPlayState() == 1) {
    const std::u16string text = PreviewText(527), caption = PreviewText(528);
    if (UiShowMessageDialog(g_state.host, g_state.resources, caption.c_str(), text.c_str(), 1,
                            16) == 2)
      return false;
  }
  HWND view = FindWindowW(nullptr, u"LmxMusicPlayView000000");
  if (!view) view = FindWindowW(nullptr, u"LmxRecordingPlayView000000");
  if (view) SendMessageW(view, kMsgClosePlayView, 0, 0);
  player->Unload();
  Sleep(300);  // the player's device is let go before the preview opens it
  return true;
}

}  // namespace

PreviewState& Preview() { return g_state; }

PreviewKind PreviewKindOfPath(const WCHAR* path, int32_t capacity) {
  if (!Terminated(path, capacity)) return kPreviewNone;
  int32_t length = 0, dot = -1;
  while (path[length]) {
    if (path[length] == u'.') dot = length;
    ++length;
  }
  if (dot < 0 || length - dot > 5) return kPreviewNone;
  char ext[6] = {};
  for (int32_t i = dot; i < length; ++i) {
    WCHAR c = path[i];
    if (c >= u'A' && c <= u'Z') c = WCHAR(c - u'A' + u'a');
    if (c > 0x7F) return kPreviewNone;
    ext[i - dot] = char(c);
  }
  static const struct {
    const char* ext;
    PreviewKind kind;
  } kKinds[] = {{".jpg", kPreviewPhoto}, {".jpeg", kPreviewPhoto}, {".gif", kPreviewPhoto},
                {".bmp", kPreviewPhoto}, {".png", kPreviewPhoto},  {".mp3", kPreviewMusic},
                {".wav", kPreviewMusic}, {".wma", kPreviewMusic},  {".ogg", kPreviewMusic},
                {".aac", kPreviewMusic}, {".mp4", kPreviewVideo},  {".avi", kPreviewVideo},
                {".wmv", kPreviewVideo}, {".3gp", kPreviewVideo},  {".asf", kPreviewVideo},
                {".3g2", kPreviewVideo}};
  for (const auto& k : kKinds)
    if (std::strcmp(ext, k.ext) == 0) return k.kind;
  return kPreviewNone;
}

std::u16string PreviewText(int32_t id) {
  WCHAR text[260] = {};
  const int n = g_state.resources ? LoadStringW(g_state.resources, UINT(id), text, 260) : 0;
  return std::u16string(text, size_t(n > 0 ? n : 0));
}

int32_t PreviewRequest(HWND window, int32_t code, const WCHAR* path) {
  return g_state.link ? g_state.link->Request(window, code, path) : 0;
}

int PreviewRun(HINSTANCE resources, HWND host, SysCompMgr* manager, PreviewNavLink* link,
               PlayerBinding* player, CMPtrArray* dialogStacks, const WCHAR* path) {
  g_state = PreviewState{resources, host, manager, link, player, dialogStacks, UiCardInserted()};
  const bool listed = dialogStacks && dialogStacks->Add(&g_stack) >= 0;
  auto unlist = [&] {
    if (!listed) return;
    const int32_t last = dialogStacks->Count() - 1;
    if (last >= 0 && dialogStacks->GetAt(last) == &g_stack)
      dialogStacks->RemoveAt(last, 1);
    else if (const int32_t at = dialogStacks->Find(&g_stack); at >= 0)
      dialogStacks->RemoveAt(at, 1);
  };
  if (UiInitResBitmaps(manager) != 1) {
    unlist();
    return 2;
  }
  int result = 0;
  if (!Terminated(path, kPathCapacity) || !IsFile(path)) {
    result = 5;
  } else {
    switch (PreviewKindOfPath(path, kPathCapacity)) {
      case kPreviewPhoto: {
        PhotoPreviewDlg dlg(path);
        dlg.DoModal(resources, kUiDialogTemplate, host);
        break;
      }
      case kPreviewMusic: {
        if (!TakeAudio()) break;
        HWND saved = link ? link->CurrentWindow() : nullptr;
        {
          MusicPreviewDlg dlg(path);
          dlg.DoModal(resources, kUiDialogTemplate, host);
        }
        if (link) link->SetCurrentWindow(saved);
        break;
      }
      case kPreviewVideo: {
        if (!TakeAudio()) break;
        HWND saved = link ? link->CurrentWindow() : nullptr;
        PreviewRequest(host, 1135, nullptr);
        {
          VideoPreviewDlg dlg(path);
          dlg.DoModal(resources, kUiDialogTemplate, host);
        }
        PreviewRequest(host, 1136, nullptr);
        if (link) link->SetCurrentWindow(saved);
        break;
      }
      case kPreviewNone: break;
    }
  }
  UiFreeResBitmaps();
  unlist();
  g_state = PreviewState{};
  return result;
}
