// The player binding's wrappers and its shared query lists.
#include "media/playerbinding.h"

#include <cstring>

#include "ce/module.h"

const char* const kPlayerEntryNames[31] = {
    "Init",         "UnInit",        "PlaySingleFile", "SetPlaySetting", "GetPlayProgress",
    "GetCurPlayID", "SetObserver",   "SetManager",     "SetView",        "SetPlayIndex",
    "SetOrderType", "GetRepeatType", "GetOrderType",   "SetRepeatType",  "SetVolume",
    "SetMute",      "SetPos",        "GetVolume",      "VolumeDown",     "VolumeUp",
    "IsMute",       "GetMediaInfo",  "GetPlayStaus",   "Play",           "Stop",
    "Pause",        "Forward",       "Rewind",         "PlayPre",        "PlayNext",
    "SetEQ"};

namespace {
void** Entries(PlayerBinding* b) { return reinterpret_cast<void**>(&b->Init); }
static_assert(offsetof(PlayerBinding, module) == 31 * sizeof(void*));
}  // namespace

PlayerBinding::PlayerBinding(CMediaLibClient* c) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  client = c;
}

void PlayerBinding::Unload() {
  if (UnInit) UnInit();
  if (module) FreeLibrary(module);
  for (int i = 0; i < 31; ++i) Entries(this)[i] = nullptr;
  module = nullptr;
  state = 0;
}

void PlayerBinding::SetManager(HWND window) {
  manager = window;
  if (SetManagerEntry) SetManagerEntry(window);
}

int32_t PlayerBinding::GetPlayState() { return GetPlayStaus ? GetPlayStaus() : 3; }
void PlayerBinding::Play(int32_t a, int32_t b) {
  if (PlayEntry) PlayEntry(a, b);
}
void PlayerBinding::Stop(int32_t a, int32_t b) {
  if (StopEntry) StopEntry(a, b);
}
void PlayerBinding::Pause(int32_t a, int32_t b) {
  if (PauseEntry) PauseEntry(a, b);
}
void PlayerBinding::Forward(int32_t a, int32_t b) {
  if (ForwardEntry) ForwardEntry(a, b);
}
void PlayerBinding::Rewind(int32_t a, int32_t b) {
  if (RewindEntry) RewindEntry(a, b);
}
void PlayerBinding::PlayPrevious(int32_t a) {
  if (PlayPre) PlayPre(a);
}
void PlayerBinding::PlayNext(int32_t a) {
  if (PlayNextEntry) PlayNextEntry(a);
}
void PlayerBinding::SetMute(int32_t a) {
  if (SetMuteEntry) SetMuteEntry(a);
}
void PlayerBinding::SetOrderType(int32_t a) {
  if (SetOrderTypeEntry) SetOrderTypeEntry(a);
}
void PlayerBinding::SetRepeatType(int32_t a) {
  if (SetRepeatTypeEntry) SetRepeatTypeEntry(a);
}
void PlayerBinding::SetEQ(int32_t a) {
  if (SetEQEntry) SetEQEntry(a);
}

namespace {

CMediaQueryList* OpenList(CMediaLibClient* client, CMediaQuerySource* source) {
  auto* list = new CMediaQueryList(client, source);
  if (list->Open()) return list;
  delete list;
  delete source;
  return nullptr;
}

}  // namespace

CMediaQueryList* PlayerBinding::GetQueryList1() {
  if (list1 || !client) return list1;
  list1 = OpenList(client, new CMediaFileQuerySource(0, 1, 0xFF07, 7));
  return list1;
}

CMediaQueryList* PlayerBinding::GetQueryList2() {
  if (list2 || !client) return list2;
  list2 = OpenList(client, new CMediaFileQuerySource(0, 1, 0xFF11, 2));
  return list2;
}

CMediaQueryList* PlayerBinding::GetQueryList3() {
  if (list3 || !client) return list3;
  const uint32_t words[11] = {0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 2};
  list3 = OpenList(client, new CMediaKindQuerySource(words, 0));
  if (list3) {
    for (int32_t i = 0; i < list3->GetCount(); ++i) {
      uint32_t value = 0;
      int32_t size = 4;
      if (list3->GetItemValue(i, 0, 0xFF07, &value, &size))
        list3->SetItemValue(i, 0, 0xFF12, &value, 4);
    }
  }
  return list3;
}

void PlayerBinding::Release() {
  Unload();
  for (CMediaQueryList** l : {&list1, &list2, &list3}) {
    if (*l) delete (*l)->GetSource();
    delete *l;
    *l = nullptr;
  }
}

int32_t PlayerBindingLoad(PlayerBinding* b, LPCWSTR library, void* host, void* navLink,
                          int32_t controllerType) {
  if (!b) return 0;
  if (!b->module) b->module = LoadLibraryW(library);
  if (!b->module) return 0;
  for (int i = 0; i < 31; ++i) {
    void* entry = reinterpret_cast<void*>(GetProcAddress(b->module, kPlayerEntryNames[i]));
    if (!entry) {
      FreeLibrary(b->module);
      b->module = nullptr;
      for (int j = 0; j < 31; ++j) Entries(b)[j] = nullptr;
      return 0;
    }
    Entries(b)[i] = entry;
  }
  b->Init(host, navLink, controllerType);
  if (b->SetManagerEntry) b->SetManagerEntry(b->manager);
  return 1;
}
