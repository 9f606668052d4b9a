// The audiobook controller: one book at a time through "Taleplayer.dll"
// (type 1) or "Playcore.dll" (type 2), its sections from the decoder
// library, and the listening position stored back into the media library.
#include <cstring>
#include <memory>

#include "ce/winuser.h"
#include "controller.h"
#include "media/sys.h"

namespace tunedrive {
namespace {

constexpr uint32_t kPropPosition = 0xFF13;
constexpr uint32_t kPropPosition2 = 0xFF04;
constexpr int32_t kStoreEvery = 10;

// Shared by the whole library: one store every eleven progress notices.
int32_t g_progressCount = 0;

constexpr Slot kBookNames[] = {kInit,        kPlayName,      kSetPlay,  kSetBackward, kSetForward,
                               kSetVolDown,  kSetVolUp,      kSetPause, kSetOwner,    kSetStop,
                               kClosePlayer, kGetVolume,     kIsMute,   kSetMute,     kPlaySeekTo,
                               kSetVolume,   kSetPlaySetting};
static_assert(sizeof kBookNames / sizeof kBookNames[0] == 17);

class BookController : public Controller {
 public:
  BookController(void* host, int32_t type) : Controller(host), m_type(type) {
    m_meta = std::make_unique<AudiobookMetadata>();
  }

  int32_t Start() override {
    if (m_type != kControllerBook && m_type != kControllerBookOnPlaycore) return 0;
    m_taleplayer = LoadLibraryW(u"Taleplayer.dll");
    if (!m_taleplayer) return 0;
    if (!GetProcAddress(m_taleplayer, "GetMediaInfo")) return 0;
    HMODULE source = m_taleplayer;
    if (m_type == kControllerBookOnPlaycore) {
      m_playcore = LoadLibraryW(u"Playcore.dll");
      if (!m_playcore) return 0;
      source = m_playcore;
    }
    if (!BindNames(source, kBookNames, 17)) return 0;
    if (!MakeWindow()) return 0;
    reinterpret_cast<PlaycoreInitFn>(m_entries[kInit])(m_window, m_host, nullptr, 0);
    return 1;
  }

  void Teardown() override {
    if (m_observer) m_observer->OnStopped(m_current);
    StorePosition();
    Call0(kClosePlayer);
    std::memset(m_entries, 0, sizeof m_entries);
    if (m_playcore) FreeLibrary(m_playcore);
    if (m_taleplayer) FreeLibrary(m_taleplayer);
    m_playcore = m_taleplayer = nullptr;
    FreeCover(m_meta.get());
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    m_window = nullptr;
  }

  bool IsMusic() const override { return false; }

  int32_t SetView(CMediaQueryList* list, int32_t index, int32_t start) override {
    if (!list) return 2;
    m_list = list;
    const int32_t id = list->GetItemId(index);
    if (id < 0) return 1;
    WCHAR path[kPathChars] = {};
    if (!list->GetItemText(id, 1, path, kPathChars)) return 1;
    SysFileInfo info{};
    if (!ReadIdentity(path, &info)) return 1;
    const int32_t r = PlaySingleFile(path, id, start);
    m_position = start;
    return r;
  }

  int32_t PlaySingleFile(const WCHAR* path, int32_t id, int32_t start) override {
    if (!m_entries[kPlayName]) return -1;
    if (!path || !ReadIdentity(path, &m_identity)) return 0;
    // The kept path may be the one passed (Play from the stopped state).
    WCHAR copy[kPathChars] = {};
    for (int32_t i = 0; i < kPathChars - 1 && path[i]; ++i) copy[i] = path[i];
    std::memcpy(m_path, copy, sizeof m_path);
    FreeCover(m_meta.get());
    std::memset(static_cast<void*>(m_meta.get()), 0, sizeof(AudiobookMetadata));
    m_meta->size = kBookRecordVersion;
    ReadMeta(m_path, m_meta.get());
    const int32_t r = reinterpret_cast<PlaycorePlayNameFn>(m_entries[kPlayName])(m_path, start);
    if (r != 0) {
      m_opened = 0;
      return r;
    }
    m_position = start;
    // Into the record of the book just opened: the one open before keeps
    // its own position when another book replaces it.
    StorePosition(id);
    m_status = kPlayPlaying;
    if (m_observer) m_observer->OnStarted(m_current);
    m_current = id;
    if (m_observer) m_observer->OnCurrentChanged(id);
    m_opened = 1;
    return 0;
  }

  void Play() override {
    if (!m_opened || m_status == kPlayPlaying) return;
    if (m_status == kPlayPaused) {
      Call0(kSetPlay);
      m_status = kPlayPlaying;
    } else {
      PlaySingleFile(m_path, m_current, 0);
    }
  }
  void Pause() override {
    if (!m_opened) return;
    Call0(kSetPause);
    m_status = kPlayPaused;
  }
  void Stop() override {
    if (m_opened) Call0(kSetStop);
  }
  void Forward() override { Skip(kSetForward); }
  void Rewind() override { Skip(kSetBackward); }
  void SetPos(int32_t p) override {
    if (!m_opened) return;
    Call1(kPlaySeekTo, p);
    StorePosition();
  }
  void PlayNext(int32_t) override {
    if (!m_opened) return;
    const int32_t s = SectionOfPosition(m_meta.get(), m_position);
    if (s >= BookSectionCount(m_meta.get())) return;
    const bool was = m_status == kPlayPlaying;
    if (was) Pause();
    const auto target = int32_t(m_meta->sections[s]);
    SetPos(target);
    if (was) Play();
    m_position = target;
  }
  void PlayPre() override {
    if (!m_opened) return;
    const bool was = m_status == kPlayPlaying;
    if (was) Pause();
    const int32_t s = SectionOfPosition(m_meta.get(), m_position);
    const int32_t target = s >= 2 ? int32_t(m_meta->sections[s - 2]) : 0;
    SetPos(target);
    m_position = target;
    if (was) Play();
  }
  void GetMediaInfo(const WCHAR* path, void* record) override {
    // Only a record that says it is one is written: a caller's smaller
    // record is left alone.
    auto* meta = static_cast<AudiobookMetadata*>(record);
    if (!path || !meta || meta->size != kBookRecordVersion) return;
    ReadMeta(path, meta);
  }

 protected:
  void OnProgressNotice(int32_t position, int32_t duration) override {
    if (m_observer) {
      if (m_status == kPlayStopped) m_observer->OnStarted(m_current);
      if (m_status == kPlayPaused) m_observer->OnResumed(m_current);
    }
    m_status = kPlayPlaying;
    m_position = position;
    m_duration = duration;
    if (m_observer) m_observer->OnProgress(m_current, position, duration);
    if (g_progressCount == kStoreEvery) StorePosition();
    if (++g_progressCount > kStoreEvery) g_progressCount = 0;
  }
  void OnPausedNotice() override {
    m_status = kPlayPaused;
    if (m_observer) m_observer->OnPaused(m_current);
    StorePosition();
  }
  void OnStoppedNotice() override {
    m_status = kPlayStopped;
    if (m_observer) m_observer->OnStopped(m_current);
  }
  void OnEndNotice() override {
    m_position = 0;
    m_status = kPlayStopped;
    StorePosition();
    if (m_observer) m_observer->OnStopped(m_current);
    if (m_observer) m_observer->OnListFinished();
    PostDone();
    StorePosition();
  }
  void OnTimer(UINT_PTR id) override {
    UiWindow::KillTimer(kTimerGiveUp);
    UiWindow::KillTimer(kTimerResume);
    if (id == kTimerResume) {
      Resume();
    } else if (id == kTimerGiveUp) {
      m_interrupted = 0;
      StopRequest();
    }
  }
  void TakeAudio() override {
    StorePosition();
    m_interrupted = 1;
    if (m_status != kPlayPlaying) m_wasNotPlaying = 1;
    Call0(kSetPause);
  }
  void AfterResume() override {
    if (m_type == kControllerBook) {
      Call0(kSetStop);
      Call0(kClosePlayer);
      if (m_entries[kInit])
        reinterpret_cast<PlaycoreInitFn>(m_entries[kInit])(m_window, m_host, nullptr, 0);
    }
    m_interrupted = 1;
    m_resumePending = 1;
    UiWindow::SetTimer(kTimerResume, 300, nullptr);
  }
  void StopRequest() override {
    StorePosition();
    if (m_interrupted) {
      m_seen503 = 1;
      return;
    }
    if (m_opened) Call0(kSetStop);
    if (m_observer) m_observer->OnAborted();
    PostDone();
  }

 private:
  static void FreeCover(AudiobookMetadata* m) {
    if (m->cover) SysMemFree(nullptr, m->cover);
    m->cover = nullptr;
    m->coverCapacity = 0;
  }

  // The record through the decoder library itself, sections in ms.
  static void ReadMeta(const WCHAR* path, AudiobookMetadata* meta) {
    meta->size = kBookRecordVersion;
    AudibleAA_GetMetadata_WndCE(path, meta, 3);
    if (meta->coverSize == 0 && meta->cover) FreeCover(meta);
    BookSectionsToMilliseconds(meta);
  }

  void StorePosition() { StorePosition(m_current); }
  void StorePosition(int32_t id) {
    if (!m_list || id < 0) return;
    const uint32_t value = uint32_t(m_position);
    m_list->SetItemValue(id, 1, kPropPosition, &value, 4);
    m_list->SetItemValue(id, 1, kPropPosition2, &value, 4);
  }

  void Skip(Slot s) {
    if (!m_opened) return;
    const bool was = m_status == kPlayPlaying;
    if (was) Pause();
    Call0(s);
    if (was) Play();
  }

  void Resume() {
    m_interrupted = 0;
    if (!m_resumePending) return;
    if (m_seen503 && m_seen502) {
      m_seen503 = m_seen502 = m_resumePending = 0;
      if (!IdentityUnchanged() || !Reopen()) StopRequest();
    } else {
      UiWindow::SetTimer(kTimerGiveUp, 3000, nullptr);
    }
  }

  bool Reopen() {
    if (m_entries[kPlayName]) {
      if (m_observer) m_observer->OnProgress(m_current, m_position, m_duration);
      m_wasNotPlaying = 0;
      if (reinterpret_cast<PlaycorePlayNameFn>(m_entries[kPlayName])(m_path, m_position) == 0)
        return true;
    }
    if (m_observer) m_observer->OnStopped(m_current);
    return false;
  }

  int32_t m_type;
  HMODULE m_taleplayer = nullptr;
  std::unique_ptr<AudiobookMetadata> m_meta;
  int32_t m_opened = 0;
};

}  // namespace

Controller* NewBookController(void* host, int32_t type) { return new BookController(host, type); }

}  // namespace tunedrive
