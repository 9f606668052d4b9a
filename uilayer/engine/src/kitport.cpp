// Kit port and UI thread: input rings, input events, the idle hook and the
// drains that turn ring records into kit messages.
#include "ui/kitport.h"

#include <cstdio>
#include <cstring>

#include "ce/time.h"
#include "peg/pegkit.h"
#include "ui/screenmanager.h"

namespace {

// The one UI thread object of the process, made by Instance and given up by Release.
CUiThread* g_thread = nullptr;

// Key code -> kit code of the port; 0 when the key has none.
SHORT PortKitKey(uint32_t code) {
  switch (code) {
    case 19: return 606;
    case 21: return 607;
    case 22: return 608;
    case 20: return 609;
    default: break;
  }
  bool same = (code >= 1 && code <= 18) || (code >= 24 && code <= 29) ||
              (code >= 36 && code <= 39) || (code >= 41 && code <= 52);
  return same ? static_cast<SHORT>(code) : 0;
}

PegKit* Kit(const CKitPort* port) {
  return port && port->Screens() ? port->Screens()->Kit() : nullptr;
}

void PostExit(PegKit* kit) {
  if (kit) kit->Queue().Post(PegMessage(kPegMsgExit, &kit->Presentation()));
}

}  // namespace

// ---- UiInputQueue

int UiInputQueue::Open(uint32_t count, uint32_t recordSize) {
  // One slot always stays empty to tell a full ring from an empty one, so a count below 2 could
  // hold nothing; 128 slots hold 127 records.
  if (count < 2 || recordSize == 0) return kNoBuffer;
  m_slots.assign(size_t{count} * recordSize, 0);
  m_count = count;
  m_size = recordSize;
  m_write = 0;
  m_read = 0;
  return kOk;
}

void UiInputQueue::Close() {
  m_enabled = false;
  m_slots.clear();
  m_slots.shrink_to_fit();
  m_count = 0;
}

// Meant for one producer and one consumer without a lock. While the ring is disabled, a record is
// dropped without a wake and still reported as kOk.
int UiInputQueue::Push(const void* record) {
  if (!Opened()) return kNotOpened;
  if (!record) return kNoBuffer;
  if (!m_enabled) return kOk;
  // m_write names the slot last filled, so the record goes into the one after it. With 128 slots,
  // index 127 wraps to 0; if m_read is 0 then, the ring is full and the new record is lost.
  const uint32_t next = (m_write.load(std::memory_order_relaxed) + 1) % m_count;
  int result = kFull;
  if (next != m_read.load(std::memory_order_acquire)) {
    std::memcpy(m_slots.data() + size_t{next} * m_size, record, m_size);
    // The release store comes after the copy and pairs with the acquire load in Pop, so the
    // consumer never sees the index before the record's bytes.
    m_write.store(next, std::memory_order_release);
    result = kOk;
  }
  // The consumer is woken either way: a full ring has records to take.
  if (m_notify) m_notify();
  return result;
}

int UiInputQueue::Pop(void* out) {
  if (!Opened()) return kNotOpened;
  if (!out) return kNoBuffer;
  const uint32_t read = m_read.load(std::memory_order_relaxed);
  if (read == m_write.load(std::memory_order_acquire)) return kEmpty;
  const uint32_t next = (read + 1) % m_count;
  std::memcpy(out, m_slots.data() + size_t{next} * m_size, m_size);
  // Storing the index only after the copy keeps the producer from overwriting the slot while it is
  // still being read.
  m_read.store(next, std::memory_order_release);
  return kOk;
}

// ---- CUiThread

CUiThread::CUiThread(CKitPort* port, HWND window, int priority, uint32_t stackSize)
    : m_port(port),
      m_window(window),
      m_priority(priority ? priority : 3),
      m_stackSize(stackSize ? stackSize : 300000) {}

// The arguments count only for the call that makes the object; later calls get the existing one,
// whatever they pass.
CUiThread* CUiThread::Instance(CKitPort* port, HWND window, int priority, uint32_t stackSize) {
  if (!g_thread) g_thread = new CUiThread(port, window, priority, stackSize);
  return g_thread;
}

CUiThread* CUiThread::Current() { return g_thread; }

void CUiThread::Release() {
  // A UI thread that does not end in time keeps its object: deleting it
  // under the running loop would be worse than the leak.
  if (g_thread && g_thread->m_thread && !g_thread->Join(5000)) {
    g_thread = nullptr;
    return;
  }
  delete g_thread;
  g_thread = nullptr;
}

DWORD CUiThread::ThreadBody(LPVOID self) {
  static_cast<CUiThread*>(self)->Run();
  return 0;
}

// With a nonzero mode the loop runs on the calling thread, and the call returns only when the loop
// has ended. In mode 0 a thread is created, and a second call changes nothing.
bool CUiThread::Start() {
  if (m_port->Mode() != 0) {
    Run();
    return true;
  }
  if (m_thread) return true;
  m_thread = CreateThread(nullptr, m_stackSize, &CUiThread::ThreadBody, this, 0, nullptr);
  return m_thread != nullptr;
}

bool CUiThread::Join(DWORD milliseconds) {
  if (!m_thread) return true;
  if (WaitForSingleObject(m_thread, milliseconds) != WAIT_OBJECT_0) return false;
  CloseHandle(m_thread);
  m_thread = nullptr;
  return true;
}

int CUiThread::Run() {
  PegKit* kit = Kit(m_port);
  if (!kit) return -1;
  const bool eventMode = m_port->Mode() == 0;
  if (eventMode)
    if (HANDLE tick = m_port->Event(kUiInputTick))
      m_tickTimer = timeSetEvent(100, 10, reinterpret_cast<LPTIMECALLBACK>(tick), 0,
                                 TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
  // Until here both rings drop what is pushed. They open before the start semaphore is released,
  // so whoever waits on it can send input at once.
  m_port->Keys().Enable(true);
  m_port->Pointer().Enable(true);
  m_running = true;
  m_port->ReleaseStartSemaphore();
  if (!eventMode && m_window) {
    ShowWindow(m_window, SW_SHOWNORMAL);
    UpdateWindow(m_window);
  }
  kit->Queue().SetIdleHook([this] { return OnIdle(); });
  // Runs until the presentation manager gets the exit message; the idle hook feeds it input
  // whenever the kit's queue has nothing to handle.
  const int result = kit->Presentation().Execute();
  kit->Queue().SetIdleHook(nullptr);
  if (m_tickTimer) timeKillEvent(m_tickTimer);
  m_tickTimer = 0;
  m_port->Keys().Enable(false);
  m_port->Pointer().Enable(false);
  m_running = false;
  return result;
}

// Returning true lets the loop go on. Both failure paths also return true, because the exit
// message they post is what ends the loop.
bool CUiThread::OnIdle() {
  PegKit* kit = Kit(m_port);
  if (!kit) return false;
  // Event mode always waits here: the loop has nothing else to do until
  // input, a tick or another thread's post arrives.
  if (m_port->Mode() == 0 || m_port->Pending()) {
    const int kind = m_port->WaitInput();
    if (kind < 0) {
      PostExit(kit);
      return true;
    }
    m_port->ClearPending();
    switch (kind) {
      case kUiInputKeys: DrainKeys(); break;
      case kUiInputPointer: DrainPointer(); break;
      case kUiInputTick: kit->Timers().Tick(); break;
      default: break;  // a wake: the kit's queue has something
    }
    return true;
  }
  MSG msg;
  // Zero means WM_QUIT and a negative value an error; either one ends the kit's loop as well.
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
    PostExit(kit);
    return true;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void CUiThread::DrainKeys() {
  PegKit* kit = Kit(m_port);
  if (!kit) return;
  UiKeyRecord r;
  // Empties the ring, since several pushes can merge into one signal of the auto-reset event.
  // Records of kind 1 (repeats) are taken out and post nothing.
  while (m_port->Keys().Pop(&r) == UiInputQueue::kOk) {
    if (r.kind == 0) {
      // A key the table does not know still arrives, as key 35.
      const SHORT code = PortKitKey(r.code);
      m_lastKey = code ? code : 35;
      kit->Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, m_lastKey));
      m_keyHeld = true;
    } else if (r.kind == 2) {
      // The release repeats the kit code of the last press instead of translating its own record:
      // after key 19 went down as 606, 606 comes up.
      kit->Queue().Post(PegMessage(kPegMsgKeyUp, nullptr, m_lastKey));
      m_keyHeld = false;
    }
  }
}

void CUiThread::DrainPointer() {
  PegKit* kit = Kit(m_port);
  if (!kit) return;
  UiPointerRecord r;
  while (m_port->Pointer().Pop(&r) == UiInputQueue::kOk) {
    PegMessage m;
    m.point = PegPoint{static_cast<SHORT>(r.x), static_cast<SHORT>(r.y)};
    auto post = [&](WORD type) {
      m.type = type;
      kit->Queue().Post(m);
    };
    if (r.kind == 2) {
      m_pointerDown = false;
      // The move comes first, so the kit knows the final position before the release reaches it.
      post(kPegMsgPointerMove);
      post(kPegMsgPointerUp);
    } else {
      // The first record after a release posts the press, even if it is a drag record because the
      // press itself was lost in a full ring.
      if (!m_pointerDown) {
        m_pointerDown = true;
        post(kPegMsgPointerDown);
      }
      post(kPegMsgPointerMove);
    }
  }
}

// ---- CKitPort

CKitPort::CKitPort(HWND window, int mode, int directInput, CScreenManager* screens)
    : m_window(window), m_mode(mode), m_directInput(directInput), m_screens(screens) {}

CKitPort::~CKitPort() { Stop(); }

int CKitPort::Start() {
  // An open key ring marks the port as started.
  if (m_keys.Opened()) return 0;
  if (m_keys.Open(128, sizeof(UiKeyRecord)) != UiInputQueue::kOk) return -1;
  m_keys.SetNotify([this] {
    // With a nonzero mode this flag sends the next OnIdle to the events instead of GetMessageW,
    // which would not notice them.
    m_pending = true;
    SetEvent(Event(kUiInputKeys));
  });
  m_keyState[0] = m_keyState[1] = 0xFFFFFFFFu;
  const DWORD pid = GetCurrentProcessId();
  // The order matters: WaitInput prefers the earliest signalled entry, so keys go before the
  // pointer, the tick and the wake. The list must be complete before the UI thread starts, as it
  // is read without a lock.
  for (int kind : {kUiInputKeys, kUiInputPointer, kUiInputTick, kUiInputWake}) {
    char16_t name[40];
    char narrow[40];
    std::snprintf(narrow, sizeof narrow, "E_%u_%d_0", static_cast<unsigned>(pid), kind);
    size_t i = 0;
    for (; narrow[i]; ++i) name[i] = static_cast<char16_t>(narrow[i]);
    name[i] = 0;
    // Auto-reset and initially unsignalled: each signal releases one wait, and one set before the
    // thread waits is kept. Only the key event is required; for the others Event then returns
    // null.
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, name);
    if (!h && kind == kUiInputKeys) return -1;
    if (h) m_waits.push_back({kind, h});
  }
  if (m_pointer.Open(128, sizeof(UiPointerRecord)) != UiInputQueue::kOk) return -1;
  m_pointer.SetNotify([this] {
    m_pending = true;
    SetEvent(Event(kUiInputPointer));
  });
  m_thread = CUiThread::Instance(this, m_window, m_priority, m_stackSize);
  if (!m_thread) return 16;
  if (m_mode == 0 && !m_thread->Start()) return 16;
  return 0;
}

void CKitPort::Stop() {
  if (m_thread) {
    // Also before the loop has started: it then takes the exit first.
    if (m_mode == 0) {
      // The exit is posted before the wake, so a loop blocked in WaitInput finds it in the queue
      // when it returns.
      PostExit(Kit(this));
      Wake();
    }
    // The thread goes before the rings and event handles that its loop uses. A second Stop, as
    // from the destructor, finds nothing left to do.
    CUiThread::Release();
    m_thread = nullptr;
  }
  m_keys.Close();
  m_pointer.Close();
  for (const Waitable& w : m_waits) CloseHandle(w.handle);
  m_waits.clear();
}

HANDLE CKitPort::Event(int kind) const {
  for (const Waitable& w : m_waits)
    if (w.kind == kind) return w.handle;
  return nullptr;
}

void CKitPort::Wake() {
  if (HANDLE h = Event(kUiInputWake)) SetEvent(h);
}

void CKitPort::ReleaseStartSemaphore() {
  if (m_startSemaphore && !m_startReleased) {
    m_startReleased = true;
    ReleaseSemaphore(m_startSemaphore, 1, nullptr);
  }
}

int CKitPort::WaitInput() {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  const DWORD n = static_cast<DWORD>(std::min<size_t>(m_waits.size(), 63));
  for (DWORD i = 0; i < n; ++i) handles[i] = m_waits[i].handle;
  if (n == 0) return -1;
  const DWORD r = WaitForMultipleObjects(n, handles, FALSE, INFINITE);
  // Also catches WAIT_FAILED, which is the largest DWORD; OnIdle turns the -1 into an exit.
  if (r >= WAIT_OBJECT_0 + n) return -1;
  return m_waits[r - WAIT_OBJECT_0].kind;
}

// Maps a key code to its bit in m_keyState, and the result is nonzero only if that bit is set. The
// order is not straight: code 5 tests bit 5 (0x20) and code 6 bit 4 (0x10). Unmapped codes give 0
// in both the result and `code`.
uint32_t CKitPort::GuiKeyStateBit(uint32_t kind, uint32_t* code) const {
  int bit = -1;
  if (kind >= 1 && kind <= 4)
    bit = static_cast<int>(kind) - 1;
  else if (kind == 5)
    bit = 5;
  else if (kind == 6)
    bit = 4;
  else if (kind >= 7 && kind <= 9)
    bit = static_cast<int>(kind) - 1;
  else if (kind == 10)
    bit = 23;
  else if (kind == 11)
    bit = 24;
  else if (kind >= 19 && kind <= 22)
    bit = static_cast<int>(kind) - 10;
  else if (kind >= 24 && kind <= 26)
    bit = static_cast<int>(kind) - 6;
  if (code) *code = bit < 0 ? 0 : kind;
  return bit < 0 ? 0 : m_keyState[0] & (1u << bit);
}

void CKitPort::GuiKeyInput(int kind, uint32_t code, uint32_t flags) {
  if (!m_keys.Enabled()) return;
  uint32_t key = 0;
  if (!GuiKeyStateBit(code, &key)) return;
  UiKeyRecord r{0, key, GetTickCount()};
  if (kind == kUiKeyDown) {
    m_heldKey = key;
    // Bit 30 of the flags is set when the key was already down, which makes the record a repeat
    // (kind 1).
    r.kind = (flags & (1u << 30)) ? 1 : 0;
  } else if (key == 24 || key == 25) {
    // These two keys act on release.
    m_heldKey = key;
  } else {
    // A release without a held key is ignored; otherwise the record carries the held key, not the
    // code passed in.
    if (!m_heldKey) return;
    r = UiKeyRecord{2, m_heldKey, GetTickCount()};
    m_heldKey = 0;
  }
  m_keys.Push(&r);
}

void CKitPort::GuiPointerInput(int kind, uint32_t flags, PegPoint point) {
  if (!m_pointer.Enabled()) return;
  UiPointerRecord r{0, 0, 0, GetTickCount()};
  if (kind == kUiLeftDown)
    r.kind = 0;
  else if (kind == kUiLeftUp)
    r.kind = 2;
  else if (kind == kUiPointerMove && (flags & 1))
    r.kind = 1;
  else
    return;
  const PegPoint origin = m_screens ? m_screens->Origin() : PegPoint{0, 0};
  // From client to screen coordinates: x 100 with the origin at 40 gives 60. Points left of or
  // above the screen become negative.
  r.x = point.x - origin.x;
  r.y = point.y - origin.y;
  m_pointer.Push(&r);
}

bool CKitPort::GuiTranslateEvent(int kind, uint32_t code, uint32_t data) {
  // Direct input bypasses the rings and goes straight to the screen manager.
  if (m_directInput && m_screens) return m_screens->HandleInput(kind, code, data);
  PegKit* kit = Kit(this);
  switch (kind) {
    case kUiKeyUp:
    case kUiKeyDown:
    case 2:
    case 3:
      if (code == 195) {
        if (!kit) return false;
        kit->Queue().Post(PegMessage(kPegMsgKeyDown, nullptr, 9));
        // The key went into the kit's queue without a ring, so no notify hook signals a UI thread
        // blocked in WaitInput.
        Wake();
        return true;
      }
      GuiKeyInput(kind, code, data);
      return true;
    case kUiPointerMove:
    case kUiLeftUp:
    case kUiLeftDown:
      // Each half of `data` is sign-extended: 0xFFF60014 gives x 20 and y -10.
      GuiPointerInput(kind, code,
                      PegPoint{static_cast<SHORT>(static_cast<int16_t>(data & 0xFFFF)),
                               static_cast<SHORT>(static_cast<int16_t>(data >> 16))});
      return true;
    case kUiClose:
      // Posted rather than handled here: the presentation manager belongs
      // to the UI thread.
      PostExit(kit);
      Wake();
      // False leaves the close message to Windows as well.
      return false;
    case kUiPaint:
      // Without a running loop the paint is dropped but still counts as handled.
      if (!kit || !m_thread || !m_thread->Running()) return true;
      kit->Queue().Post(PegMessage(kPegMsgPaint, &kit->Presentation()));
      Wake();
      return true;
    case kUiCursor: return m_screens && m_screens->HandleInput(kind, code, data);
    case kUiTick:
      // The timers belong to the UI thread: it ticks them on the event.
      if (HANDLE h = Event(kUiInputTick)) SetEvent(h);
      return true;
    default: return false;
  }
}
