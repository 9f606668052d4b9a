// Start-up and shutdown of the media application.
#include "sonapix/mediaapp.h"
#include "sonapix/playerlink.h"

#include <cstring>
#include <new>

#include "ce/files.h"
#include "ce/process.h"
#include "ce/utf.h"
#include "media/medialibrary.h"
#include "media/uibitmap.h"
#include "sonapix/mainmenu.h"
#include "sonapix/mediatags.h"

namespace {

// Get() creates it on first use and Destroy() deletes it. Shutdown() empties the object but leaves
// it allocated.
MediaApp* g_app = nullptr;

constexpr const WCHAR* kCardFolder = u"\\sdmmc";

// SetUpLibrary sends event 3 to forget a folder, 2 to announce it and 1 to scan it.
struct StorageEvent {
  int32_t event;
  const WCHAR* path;
  int32_t unused;
};
typedef int32_t (*StorageFn)(void* lib, const StorageEvent* event);
typedef int32_t (*FolderCountFn)(void* lib, int32_t folder, int32_t* count);

// The library's tag callbacks over the host's tag store: its values stay
// the store's, so the release has nothing to free.
const MediaLibTagCallbacks kTagCallbacks = {
    [](const WCHAR* path, int32_t) { return ReadMediaTags(path); },
    [](const uint16_t* code, void** value, int32_t* length, int32_t) {
      // GetMediaTag leaves the pointer alone for codes it does not know, so starting from the
      // caller's value hands that value back unchanged.
      const void* answer = *value;
      const int32_t r = GetMediaTag(*code, &answer, length);
      *value = const_cast<void*>(answer);
      return r;
    },
    [](void*, int32_t) {}, [](int32_t) { ClearAudiobookTags(); }};

// The registered user pointer is ignored and state comes from Host(). Events that arrive before
// Initialize has made the client are dropped.
void LibraryEvent(int32_t argument, const MediaLibEvent* event, void*) {
  SonapixHost& h = Host();
  // Record events wait for the player, which reads their tags.
  if (!event || (event->reason == 1 && !h.player)) return;
  if (h.client) h.client->OnLibraryEvent(argument, event);
}

size_t Length(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c; }

// Compares code units exactly, so the caller must lower the case of the part first. For "*.jpg"
// and ".jpg", m is 5 and n is 4, so positions 0 and 1 are tried and 1 matches. Testing i + n <= m
// avoids the unsigned wrap that m - n would give for a part longer than the list.
bool Contains(const WCHAR* list, const WCHAR* part, size_t n) {
  if (!list || n == 0) return false;
  const size_t m = Length(list);
  for (size_t i = 0; i + n <= m; ++i)
    if (std::memcmp(list + i, part, n * sizeof(WCHAR)) == 0) return true;
  return false;
}

}  // namespace

// Built on the first call, so it is ready whichever code asks for it first.
SonapixHost& Host() {
  static SonapixHost host;
  return host;
}

MediaApp::MediaApp() {
  // The window-group and dialog-stack lists live as long as the process.
  if (!Host().groups) Host().groups = new CMPtrArray(nullptr);
  // A MediaApp made after Destroy() finds the lists of the earlier one, so their old entries are
  // dropped here.
  Host().groups->RemoveAll();
  if (!Host().stacks) Host().stacks = new CMPtrArray(nullptr);
  Host().stacks->RemoveAll();
}

// Null means the allocation failed, and callers have to test for it.
MediaApp* MediaApp::Get() {
  if (!g_app) g_app = new (std::nothrow) MediaApp();
  return g_app;
}

void MediaApp::Destroy() {
  delete g_app;
  g_app = nullptr;
}

HMODULE LoadResourceLibrary(int32_t language) {
  // Numbers outside 1 to 11 fall back to language 1, so 0 or 12 loads reskit.dll.
  if (language < 1 || language > 11) language = 1;
  WCHAR path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so its folder could not be relied on.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  WCHAR* slash = nullptr;
  for (WCHAR* p = path; *p; ++p)
    if (*p == u'\\') slash = p;
  if (!slash) return nullptr;
  // The folder is taken without its last backslash because the names below bring their own:
  // "\App\x.exe" with language 3 gives "\App\reskit3.dll".
  std::u16string file(path, size_t(slash - path));
  file += language == 1 ? u"\\reskit.dll"
                        : u"\\reskit" + ce::from_utf8(std::to_string(language)) + u".dll";
  return LoadLibraryW(file.c_str());
}

int32_t SwitchResourceLibrary(int32_t language) {
  MediaApp* app = MediaApp::Get();
  if (!app) return 0;
  // The new library is loaded before the old one is freed, so a failed load leaves the current
  // resources in use.
  HMODULE next = LoadResourceLibrary(language);
  if (!next) return 0;
  if (app->Resources() && app->Resources() != next) FreeLibrary(app->Resources());
  app->SetResources(next);
  return 1;
}

// Returns 1 for images, 2 for audio, 4 for video, 8 for audiobooks, 22 for playlists and 0 for
// anything else, including a null path or a name without a dot.
int32_t ClassifyMediaFile(const WCHAR* path, const WCHAR* images, const WCHAR* audio,
                          const WCHAR* video, const WCHAR* audiobooks) {
  if (!path) return 0;
  const WCHAR* dot = nullptr;
  // The last dot wins, so "a.b.mp3" gives ".mp3". The dot stays in the extension and counts
  // towards n.
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'.') dot = p;
  if (!dot) return 0;
  const size_t n = Length(dot);
  // Longer than the 31-character buffer: an unknown kind.
  if (n > 30) return 0;
  // Zero-filled, so 30 characters still leave a terminator, which the playlist comparison needs to
  // find the end.
  WCHAR ext[31] = {};
  for (size_t i = 0; i < n; ++i) ext[i] = Lower(dot[i]);
  if (Contains(images, ext, n)) return 1;
  // Audiobooks must be tested before audio: ".aa" is also found inside "*.aac" and would come back
  // as 2. The reverse cannot happen, as ".aac" does not occur in "*.aa".
  if (Contains(audiobooks, ext, n)) return 8;
  if (Contains(audio, ext, n)) return 2;
  if (Contains(video, ext, n)) return 4;
  // Playlist extensions must match whole, unlike the substring search used for the lists above.
  for (const WCHAR* list :
       {u".m3u", u".pls", u".b4s", u".wpl", u".smp", u".wax", u".wmx", u".wvx", u".ppl"})
    if (std::u16string_view(ext) == list) return 22;
  return 0;
}

// The version check runs on every call, even when the library already exists. Host().library is
// set only after all set-up steps succeed, so a failed attempt can be repeated.
int32_t MediaApp::SetUpLibrary() {
  SonapixHost& h = Host();
  MediaDbVersionCheck();
  if (h.library) return 1;
  void* lib = nullptr;
  if (SysCompMgrCreateInstance(h.manager, kClassMediaLibrary, &lib) != 0 || !lib) return 0;
  static const MediaLibConfig config = {100000,
                                        u"\\HDD\\USER\\Sonapix.db",
                                        kCardFolder,
                                        u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                        u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                        u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                        u"*.aa"};
  int32_t zero = 0;
  // The steps run from left to right and stop at the first non-zero result; the half-built
  // instance is then released and never reaches Host().
  if (SysCompInit(lib, &config) != 0 ||
      SysCompEntry<MediaLibSetTagCallbacksFn>(lib, kMediaLibSetTagCallbacks)(lib, &kTagCallbacks,
                                                                             0) != 0 ||
      SysCompEntry<MediaLibSetEventCallbackFn>(lib, kMediaLibSetEventCallback)(lib, &LibraryEvent,
                                                                               this) != 0 ||
      SysCompEntry<FolderCountFn>(lib, 10)(lib, 0, &zero) != 0) {
    SysCompUninit(lib);
    return 0;
  }
  h.library = lib;
  auto storage = SysCompEntry<StorageFn>(lib, 12);
  // The order matters: old card entries are forgotten first, then the folder is announced if it
  // exists, then scanned. The scan request goes out even without a card.
  const StorageEvent forget{3, kCardFolder, 0}, appear{2, kCardFolder, 0}, scan{1, kCardFolder, 0};
  storage(lib, &forget);
  if (GetFileAttributesW(kCardFolder) != INVALID_FILE_ATTRIBUTES) storage(lib, &appear);
  storage(lib, &scan);
  return 1;
}

// Objects already in Host() are reused, so a second run through StartUp shows the existing window
// instead of making another. Returns 0 at the first failing step and keeps what earlier steps
// stored.
int32_t MediaApp::Initialize(HINSTANCE instance) {
  SonapixHost& h = Host();
  h.instance = instance;
  h.cardPresent = GetFileAttributesW(u"\\SDMMC") != INVALID_FILE_ATTRIBUTES ? 1 : 0;
  UiSetCardInserted(h.cardPresent);
  HMODULE resources = LoadResourceLibrary(1);
  if (!resources) return 0;
  m_resources = resources;
  // The manager has to come first, since the library and the player are both instances created
  // through it.
  if (!h.manager) {
    if (SysCompMgrCreate(nullptr, &h.manager) != 0 || !h.manager) return 0;
    const uint32_t heap = 0;
    SysCompMgrSetProp(h.manager, kPropMemoryPool, &heap, sizeof heap);
    if (h.registerClasses && h.registerClasses(h.manager) != 0) return 0;
  }
  if (UiInitResBitmaps(h.manager) != 1) return 0;
  if (!SetUpLibrary()) return 0;
  if (!h.player) {
    void* player = nullptr;
    if (SysCompMgrCreateInstance(h.manager, kClassPlayer, &player) != 0 || !player) return 0;
    // The player's parameter record, empty: its window word, a reserved
    // word, two rectangles, an option and two callbacks with their users,
    // which the player copies whole (15 words on the device, wider here).
    struct {
      int32_t window, reserved, rect1[4], rect2[4], option;
      void *notify, *notifyUser, *event, *eventUser;
    } configuration{};
    // Host().player stays null on failure, so LibraryEvent keeps holding back record events.
    if (SysCompInit(player, &configuration) != 0) {
      SysCompUninit(player);
      return 0;
    }
    h.player = player;
  }
  if (!h.client) h.client = new CMediaLibClient(h.library);
  // The extra 1 copies the terminator as well.
  std::memcpy(m_title, kSonapixTitle, (Length(kSonapixTitle) + 1) * sizeof(WCHAR));
  if (m_window) {
    ShowWindow(m_window->GetHandle(), SW_SHOW);
  } else {
    auto* window = new MainMenuWnd();
    m_window = window;
    // The popup starts at 24 and is 296 high, so it ends at 320.
    if (!window->Create(m_title, m_title, WS_POPUP, 0, 24, 240, 296, m_resources, nullptr, nullptr,
                        reinterpret_cast<HBRUSH>(-1), nullptr))
      return 0;
  }
  // The link takes the window's handle, so the window must have been created by now.
  if (!h.link) h.link = new CNavLink(h.manager, h.library, m_window->GetHandle());
  if (!h.playerLink) h.playerLink = new CPlayerLink(h.link);
  m_window->SetText(m_title);
  if (!h.binding) h.binding = new PlayerBinding(h.client);
  h.binding->GetQueryList1();
  h.binding->GetQueryList2();
  h.binding->GetQueryList3();
  h.binding->SetManager(m_window->GetHandle());
  h.link->SetWindowGroups(h.groups);
  h.link->SetDialogStacks(h.stacks);
  return 1;
}

// Users go before what they were built on: the binding before the client, the player link before
// the link, and the components before their manager. Each pointer is cleared, so a repeated call
// skips what is gone and Initialize can build again.
void MediaApp::Shutdown() {
  SonapixHost& h = Host();
  if (h.binding) {
    h.binding->Release();
    delete h.binding;
    h.binding = nullptr;
  }
  // The cast gives delete the concrete type, so the CPlayerLink destructor runs.
  delete static_cast<CPlayerLink*>(h.playerLink);
  h.playerLink = nullptr;
  delete h.link;
  h.link = nullptr;
  delete m_window;
  m_window = nullptr;
  delete h.client;
  h.client = nullptr;
  if (h.library) SysCompUninit(h.library);
  h.library = nullptr;
  if (h.player) SysCompUninit(h.player);
  h.player = nullptr;
  if (h.manager) SysCompMgrDestroy(h.manager);
  h.manager = nullptr;
  // Freed only after the window, which was created with this module.
  if (m_resources) FreeLibrary(m_resources);
  m_resources = nullptr;
  UiFreeResBitmaps();
}

int SonapixMain(HINSTANCE instance) {
  Host().instance = instance;
  // The main window uses this title as both class and caption, so finding it means another
  // instance runs and this one exits with 0.
  if (FindWindowW(kSonapixTitle, kSonapixTitle)) return 0;
  MediaApp* app = MediaApp::Get();
  if (!app) return -1;
  if (!app->Initialize(instance)) return 16;
  MSG msg{};
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop on
  // both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  app->Shutdown();
  return int(msg.wParam);
}

// Until SonapixMain has stored an instance, the argument comes back unchanged. After that the
// result is that of Initialize, 1 or 0.
extern "C" __attribute__((visibility("default"))) int32_t StartUp(int32_t value) {
  if (!Host().instance) return value;
  MediaApp* app = MediaApp::Get();
  return app ? app->Initialize(Host().instance) : 0;
}
