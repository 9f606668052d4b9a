// The music play-list controller: plays the entries of a media query list
// through "Playcore.dll" in list or shuffled order under a repeat rule,
// moves on by itself at the end of each file and keeps the list's current
// entry in step.
#include <cstring>

#include "ce/time.h"
#include "ce/winuser.h"
#include "controller.h"

namespace tunedrive {
namespace {

// The device CRT's generator, so a seed gives the device's sequence.
uint32_t g_seed = 1;
void CrtSrand(uint32_t seed) { g_seed = seed; }
int32_t CrtRand() {
  g_seed = g_seed * 214013u + 2531011u;
  return int32_t((g_seed >> 16) & 0x7FFF);
}

constexpr Slot kMusicNames[] = {
    kInit,           kPlayName, kSetPlay,      kSetBackward, kSetForward,   kSetVolDown,
    kSetVolUp,       kSetPause, kSetOwner,     kSetStop,     kClosePlayer,  kGetMediaDuration,
    kGetVolume,      kIsMute,   kSetMute,      kPlaySeekTo,  kGetMediaInfo, kSetVolume,
    kSetPlaySetting, kSetEQ,    kSetStartPause};
static_assert(sizeof kMusicNames / sizeof kMusicNames[0] == 21);

class MusicController : public Controller, public IMediaQueryListener {
 public:
  explicit MusicController(void* host) : Controller(host) {}

  int32_t Start() override {
    m_playcore = LoadLibraryW(u"Playcore.dll");
    if (!m_playcore) {
      MessageBoxW(nullptr, u"Can not load player dll!!!", u"Can not load player dll!!!", MB_OK);
      return 0;
    }
    if (!BindNames(m_playcore, kMusicNames, 21)) return 0;
    if (!MakeWindow()) return 0;
    reinterpret_cast<PlaycoreInitFn>(m_entries[kInit])(m_window, m_host, nullptr, 0);
    return 1;
  }

  void Teardown() override {
    if (m_list) m_list->RemoveListener(this);
    if (m_observer) m_observer->OnStopped(m_current);
    Call0(kSetStop);
    Call0(kClosePlayer);
    std::memset(m_entries, 0, sizeof m_entries);
    if (m_playcore) FreeLibrary(m_playcore);
    m_playcore = nullptr;
    m_order.RemoveAll();
    if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
    m_window = nullptr;
  }

  bool IsMusic() const override { return true; }

  int32_t SetView(CMediaQueryList* list, int32_t index, int32_t) override {
    if (!list) return 0;
    Call0(kSetStop);
    if (m_list) m_list->RemoveListener(this);
    m_list = list;
    RebuildOrder();
    m_list->AddListener(this);
    OnResultChanged(m_list->Collection(), m_list->GetCount());
    if (index < 0 || index >= m_list->GetCount()) index = 0;
    SetPlayIndex(index, 1);
    m_startMarker = m_current;
    return 0;
  }

  void SetPlaySetting(const PlaySetting* s) override {
    if (s) {
      m_orderType = s->orderType;
      m_repeatType = s->repeatType;
    }
    if (m_entries[kSetPlaySetting])
      reinterpret_cast<PlaycoreSettingFn>(m_entries[kSetPlaySetting])(s);
  }

  void SetPlayIndex(int32_t index, int32_t restart) override {
    if (!m_list || index < 0 || index >= m_list->GetCount()) return;
    if (restart == 0 && index == CurrentIndex())
      Play();
    else
      PlayIndex(index, restart);
  }

  void SetOrderType(int32_t t) override {
    m_orderType = t;
    RebuildOrder();
  }
  int32_t GetOrderType() override { return m_orderType; }
  void SetRepeatType(int32_t t) override {
    m_repeatType = t;
    if (t == kRepeatOnce) m_startMarker = m_current;
  }
  int32_t GetRepeatType() override { return m_repeatType; }
  void SetPos(int32_t p) override { Call1(kPlaySeekTo, p); }
  void SetEQ(int32_t m) override { Call1(kSetEQ, m); }
  void GetMediaInfo(const WCHAR* path, void* record) override {
    if (path && record && m_entries[kGetMediaInfo])
      reinterpret_cast<PlaycoreMediaInfoFn>(m_entries[kGetMediaInfo])(path, record);
  }

  void Play() override {
    if (!m_list || m_status == kPlayPlaying) return;
    if (m_status == kPlayPaused)
      Call0(kSetPlay);
    else
      PlayIndex(CurrentIndex(), 1);
    m_status = kPlayPlaying;
  }
  void Pause() override {
    Call0(kSetPause);
    m_status = kPlayPaused;
  }
  void Stop() override { Call0(kSetStop); }
  void Forward() override { Call0(kSetForward); }
  void Rewind() override { Call0(kSetBackward); }
  void PlayPre() override { PlayIndex(PreviousIndex(), 1); }
  void PlayNext(int32_t automatic) override {
    PlayIndex(NextIndex(automatic), 1);
    if (m_list && m_list->GetIndexOfId(m_startMarker) < 0) m_startMarker = m_current;
  }

  // The list's notices.
  void OnResultChanged(CMPtrArray*, int32_t count) override {
    const int32_t before = m_order.Count();
    RebuildOrder();
    if (m_list && m_current != -1) m_list->SetCurrent(m_current, 1);
    if (m_list && count < before && m_list->GetIndexOfId(m_startMarker) < 0)
      m_startMarker = m_list->GetItemId(OrderAt(0));
  }
  void OnEvent(CMPtrArray*, int32_t) override {
    if (m_orderType == 0) RebuildOrder();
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
  }
  void OnPausedNotice() override {
    m_status = kPlayPaused;
    if (m_observer) m_observer->OnPaused(m_current);
  }
  void OnStoppedNotice() override {
    m_status = kPlayStopped;
    if (m_observer) m_observer->OnStopped(m_current);
  }
  void OnEndNotice() override {
    m_status = kPlayStopped;
    if (m_observer) m_observer->OnStopped(m_current);
    if (m_repeatType == kRepeatOnce && m_list &&
        m_list->GetIndexOfId(m_startMarker) == NextIndex(1)) {
      if (m_observer) m_observer->OnListFinished();
      PostDone();
      m_startMarker = m_current;
      return;
    }
    if (!m_list || m_list->GetCount() == 0) {
      if (m_observer) m_observer->OnListFinished();
      PostDone();
      return;
    }
    if (m_duration >= kShortFileMs)
      PlayNext(1);
    else
      UiWindow::SetTimer(kTimerNext, 1000, nullptr);
  }
  void OnTimer(UINT_PTR id) override {
    UiWindow::KillTimer(kTimerNext);
    UiWindow::KillTimer(kTimerGiveUp);
    UiWindow::KillTimer(kTimerResume);
    if (id == kTimerNext) {
      PlayNext(1);
    } else if (id == kTimerGiveUp) {
      m_interrupted = 0;
      StopRequest();
    } else if (id == kTimerResume) {
      Resume();
    }
  }
  void TakeAudio() override {
    m_interrupted = 1;
    if (m_status != kPlayPlaying) m_wasNotPlaying = 1;
    Call0(kSetStop);
  }
  void AfterResume() override {
    m_interrupted = 1;
    m_resumePending = 1;
    UiWindow::SetTimer(kTimerResume, 300, nullptr);
  }
  void StopRequest() override {
    if (m_interrupted) {
      m_seen503 = 1;
      return;
    }
    Call0(kSetStop);
    if (m_observer) m_observer->OnAborted();
    PostDone();
  }

 private:
  int32_t CurrentIndex() { return m_list ? m_list->GetIndexOfId(m_current) : -1; }
  int32_t OrderAt(int32_t pos) const {
    return int32_t(reinterpret_cast<intptr_t>(m_order.GetAt(pos)));
  }

  void RebuildOrder() {
    m_order.RemoveAll();
    if (!m_list || m_list->GetCount() <= 0) return;
    const int32_t n = m_list->GetCount();
    for (int32_t i = 0; i < n; ++i) m_order.Add(reinterpret_cast<void*>(intptr_t(i)));
    if (m_orderType == 0) return;
    CrtSrand(GetTickCount());
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = CrtRand() % n;
      if (j == 0) continue;
      void* a = m_order.GetAt(0);
      void* b = m_order.GetAt(j);
      // CMPtrArray has no setter: rebuild the two places through a copy.
      Swap(0, j, a, b);
    }
  }
  void Swap(int32_t i, int32_t j, void* a, void* b) {
    std::vector<void*> items;
    for (int32_t k = 0; k < m_order.Count(); ++k) items.push_back(m_order.GetAt(k));
    items[size_t(i)] = b;
    items[size_t(j)] = a;
    m_order.RemoveAll();
    for (void* p : items) m_order.Add(p);
  }

  int32_t NextIndex(int32_t automatic) {
    if (!m_list) return -1;
    const int32_t n = m_list->GetCount();
    const int32_t index = CurrentIndex();
    if (automatic == 0) return index + 1 < n ? index + 1 : (n > 0 ? 0 : -1);
    if (m_repeatType == kRepeatOne) return index;
    int32_t at = -1;
    for (int32_t k = m_order.Count() - 1; k >= 0; --k)
      if (OrderAt(k) == index) {
        at = k;
        break;
      }
    for (int32_t k = at + 1; k < m_order.Count(); ++k)
      if (OrderAt(k) >= 0 && OrderAt(k) < n) return OrderAt(k);
    if (m_repeatType != kRepeatOnce) RebuildOrder();
    return m_order.Count() > 0 ? OrderAt(0) : -1;
  }

  int32_t PreviousIndex() {
    if (!m_list) return -1;
    const int32_t index = CurrentIndex();
    if (index - 1 >= 0) return index - 1;
    return m_list->GetCount() > 0 ? 0 : -1;
  }

  int32_t PlayIndex(int32_t index, int32_t restart) {
    m_path[0] = 0;
    m_identity = SysFileInfo{};
    Call0(kSetStop);
    m_status = kPlayStopped;
    if (!m_list || index < 0 || index >= m_list->GetCount()) return 0;
    if (index == CurrentIndex() && restart == 0) return 1;
    WCHAR path[kPathChars] = {};
    if (!m_list->GetItemText(index, 0, path, kPathChars)) return 0;
    m_current = m_list->GetItemId(index);
    m_list->SetCurrent(index, 0);
    if (m_observer) m_observer->OnCurrentChanged(m_current);
    if (PlayerNavLink* nav = NavLink()) nav->Request(kNavRequestPlaying, path);
    if (m_entries[kPlayName] &&
        reinterpret_cast<PlaycorePlayNameFn>(m_entries[kPlayName])(path, 0) == 0) {
      std::memcpy(m_path, path, sizeof path);
      ReadIdentity(m_path, &m_identity);
      return 1;
    }
    if (m_observer) m_observer->OnStopped(m_current);
    UiWindow::SetTimer(kTimerNext, 1000, nullptr);
    return 1;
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
    if (!m_entries[kPlayName]) {
      if (m_observer) m_observer->OnStopped(m_current);
      UiWindow::SetTimer(kTimerNext, 1000, nullptr);
      return false;
    }
    if (m_observer) m_observer->OnProgress(m_current, m_position, m_duration);
    if (m_wasNotPlaying) {
      Call1(kSetStartPause, 1);
      if (m_observer) m_observer->OnPaused(m_current);
      m_wasNotPlaying = 0;
    }
    if (reinterpret_cast<PlaycorePlayNameFn>(m_entries[kPlayName])(m_path, m_position) == 0)
      return true;
    if (m_observer) m_observer->OnStopped(m_current);
    UiWindow::SetTimer(kTimerNext, 1000, nullptr);
    return false;
  }

  CMPtrArray m_order{nullptr};
  int32_t m_orderType = 0;
  int32_t m_repeatType = kRepeatAll;
  int32_t m_startMarker = -1;
};

}  // namespace

Controller* NewMusicController(void* host) { return new MusicController(host); }

}  // namespace tunedrive
