// The player binding's wrappers and its shared query lists.
#include "media/playerbinding.h"

#include <cstdlib>
#include <cstring>

#include "ce/module.h"
#include "media/mediaquery.h"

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

namespace {
CMediaQueryList* MakeSharedList(CMediaLibClient* client, int32_t which);
}  // namespace

PlayerBinding::PlayerBinding(CMediaLibClient* c) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  client = c;
  makeList = &MakeSharedList;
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
void PlayerBinding::Play(int32_t, int32_t) {
  if (PlayEntry) PlayEntry();
}
void PlayerBinding::Stop(int32_t, int32_t) {
  if (StopEntry) StopEntry();
}
void PlayerBinding::Pause(int32_t, int32_t) {
  if (PauseEntry) PauseEntry();
}
void PlayerBinding::Forward(int32_t, int32_t) {
  if (ForwardEntry) ForwardEntry();
}
void PlayerBinding::Rewind(int32_t, int32_t) {
  if (RewindEntry) RewindEntry();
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

void PlayerBinding::SetObserver(PlayerObserver* o) {
  if (SetObserverEntry) SetObserverEntry(o);
}
void PlayerBinding::SetPlayIndex(int32_t index, int32_t restart) {
  if (SetPlayIndexEntry) SetPlayIndexEntry(index, restart);
}
int32_t PlayerBinding::GetOrderType() { return GetOrderTypeEntry ? GetOrderTypeEntry() : 0; }
int32_t PlayerBinding::GetRepeatType() { return GetRepeatTypeEntry ? GetRepeatTypeEntry() : 1; }
void PlayerBinding::SetVolume(int32_t v) {
  if (SetVolumeEntry) SetVolumeEntry(v);
}
void PlayerBinding::SetPos(int32_t p) {
  if (SetPosEntry) SetPosEntry(p);
}
int32_t PlayerBinding::GetVolume() { return GetVolumeEntry ? GetVolumeEntry() : 0; }
void PlayerBinding::VolumeDown() {
  if (VolumeDownEntry) VolumeDownEntry();
}
void PlayerBinding::VolumeUp() {
  if (VolumeUpEntry) VolumeUpEntry();
}
int32_t PlayerBinding::IsMute() { return IsMuteEntry ? IsMuteEntry() : 0; }
int32_t PlayerBinding::GetCurPlayID() { return GetCurPlayIDEntry ? GetCurPlayIDEntry() : -1; }
void PlayerBinding::GetPlayProgress(int32_t* position, int32_t* duration) {
  if (GetPlayProgressEntry) {
    GetPlayProgressEntry(position, duration);
    return;
  }
  if (position) *position = 0;
  if (duration) *duration = 0;
}
void PlayerBinding::GetMediaInfo(const WCHAR* path, void* record) {
  if (GetMediaInfoEntry) GetMediaInfoEntry(path, record);
}
void PlayerBinding::SetPlaySetting(const PlaySetting* setting) {
  if (SetPlaySettingEntry) SetPlaySettingEntry(setting);
}
int32_t PlayerBinding::SetView(CMediaQueryList* list, int32_t index, int32_t start) {
  return SetViewEntry ? SetViewEntry(list, index, start) : 0;
}
int32_t PlayerBinding::SetViewById(CMediaQueryList* list, int32_t id, int32_t start) {
  return SetView(list, list ? list->GetIndexOfId(id) : -1, start);
}
int32_t PlayerBinding::PlaySingleFile(const WCHAR* path, int32_t id, int32_t start) {
  return PlaySingleFileEntry ? PlaySingleFileEntry(path, id, start) : 0;
}

namespace {

// The names in the order the music view library looks them up, each with
// its place in the record.
const char* const kBindOrder[31] = {"Init",
                                    "UnInit",
                                    "PlaySingleFile",
                                    "SetObserver",
                                    "SetManager",
                                    "SetView",
                                    "SetPlayIndex",
                                    "SetOrderType",
                                    "GetRepeatType",
                                    "GetOrderType",
                                    "SetRepeatType",
                                    "SetVolume",
                                    "SetMute",
                                    "SetPos",
                                    "GetVolume",
                                    "IsMute",
                                    "GetMediaInfo",
                                    "GetPlayStaus",
                                    "Play",
                                    "Stop",
                                    "Pause",
                                    "Forward",
                                    "Rewind",
                                    "VolumeDown",
                                    "VolumeUp",
                                    "PlayPre",
                                    "PlayNext",
                                    "GetCurPlayID",
                                    "GetPlayProgress",
                                    "SetPlaySetting",
                                    "SetEQ"};

int32_t SlotOf(const char* name) {
  for (int32_t i = 0; i < 31; ++i)
    if (std::strcmp(kPlayerEntryNames[i], name) == 0) return i;
  return -1;
}

}  // namespace

int32_t PlayerBinding::Bind(void* host, void* navLink, int32_t controllerType,
                            const WCHAR* library) {
  Unload();
  if (!module) module = LoadLibraryW(library);
  if (!module) return 0;
  for (const char* name : kBindOrder) {
    void* entry = reinterpret_cast<void*>(GetProcAddress(module, name));
    if (!entry) {
      Unload();
      return 0;
    }
    Entries(this)[SlotOf(name)] = entry;
  }
  const int32_t result = Init(host, navLink, controllerType);
  if (SetManagerEntry) SetManagerEntry(manager);
  return result;
}

namespace {
// Plays `list` from an index; `mine` is the view kind of that list.
void Show(PlayerBinding* b, CMediaQueryList* list, int32_t index, uint32_t mine) {
  if (!list) return;
  if (index < 0 || index >= list->GetCount()) index = -1;
  if (b->state == mine) {
    b->SetPlayIndex(index, index != -1);
  } else {
    if (b->state != 0) b->Stop();
    b->SetView(list, index, 0);
  }
  b->state = mine;
}
}  // namespace

void PlayerBinding::ShowMusic(int32_t index) { Show(this, GetQueryList1(), index, 1); }
void PlayerBinding::ShowRecording(int32_t index) { Show(this, GetQueryList2(), index, 2); }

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
  if (list1 || !client || !makeList) return list1;
  list1 = makeList(client, 1);
  return list1;
}

CMediaQueryList* PlayerBinding::GetQueryList2() {
  if (list2 || !client || !makeList) return list2;
  list2 = makeList(client, 2);
  return list2;
}

namespace {

// All audiobooks (media kind 8, sort code 2) in the media library's own
// query record: the 33-word record has no room for a handle-sized parent,
// and the library refused it on 64-bit builds.
class AudiobookListSource : public CMediaKindQuerySource {
 public:
  AudiobookListSource() : CMediaKindQuerySource(kWords, 0) {}
  ~AudiobookListSource() override { std::free(m_spec); }
  const uint32_t* BuildQuery() override {
    if (!m_spec) {
      auto* q = static_cast<MediaQuerySpec*>(std::calloc(1, sizeof(MediaQuerySpec)));
      if (!q) return nullptr;
      q->size = MediaQuerySpecSize(kQueryMedia);
      q->typeMask = 8;
      q->queryType = kQueryMedia;
      q->sortCode = 2;
      m_spec = q;
    }
    return reinterpret_cast<const uint32_t*>(m_spec);
  }

 private:
  static constexpr uint32_t kWords[11] = {0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 2};
  MediaQuerySpec* m_spec = nullptr;
};

CMediaQueryList* MakeSharedList(CMediaLibClient* client, int32_t which) {
  switch (which) {
    case 1: return OpenList(client, new CMediaFileQuerySource(0, 1, 0xFF07, 7));
    case 2: return OpenList(client, new CMediaFileQuerySource(0, 1, 0xFF11, 2));
    case 3: return OpenList(client, new AudiobookListSource());
    default: return nullptr;
  }
}

}  // namespace

CMediaQueryList* PlayerBinding::GetQueryList3() {
  if (list3 || !client || !makeList) return list3;
  list3 = makeList(client, 3);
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
