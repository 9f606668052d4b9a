// The kit port: glue between the GUI kit and the platform for the event
// mode, where the kit's loop runs on a UI thread of its own. The main
// thread's window procedure hands input to GuiTranslateEvent, whose key and
// pointer translators push records onto two fixed rings; each push signals
// an input event, and the UI thread's idle hook, waiting on those events
// whenever the kit's queue is empty, drains the rings into kit messages. A
// 100 ms multimedia timer signals the tick event. In the main-thread mode
// (the application's) the port only keeps the queues; input goes through
// the screen manager instead.
//
// Threads: the translators run on the window procedure's thread (one
// producer), the drains on the UI thread (one consumer); the rings need no
// lock. Kit messages cross threads only through the kit's locked queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ce/kernel.h"
#include "ce/winuser.h"
#include "peg/pegtypes.h"

class CScreenManager;

// A ring of fixed-size records for one producer and one consumer. The write
// index names the slot written last and the read index the slot read last;
// equal indexes mean empty, so a ring of n slots holds n - 1 records.
class UiInputQueue {
 public:
  enum Result : int {
    kOk = 0,
    kNoBuffer = 101,
    kEmpty = 107,
    kFull = 108,
    kNoMemory = 401,
    kNotOpened = -1,
  };

  int Open(uint32_t count, uint32_t recordSize);
  void Close();
  // Copies one record in. Not enabled: dropped, kOk. Otherwise the notify
  // callback runs after the push, also when the ring was full (kFull, the
  // record lost).
  int Push(const void* record);
  int Pop(void* out);
  void Enable(bool on) { m_enabled = on; }
  bool Enabled() const { return m_enabled; }
  bool Opened() const { return !m_slots.empty(); }
  void SetNotify(std::function<void()> notify) { m_notify = std::move(notify); }

 private:
  std::vector<uint8_t> m_slots;
  uint32_t m_count = 0;
  uint32_t m_size = 0;
  std::atomic<uint32_t> m_write{0};
  std::atomic<uint32_t> m_read{0};
  std::atomic<bool> m_enabled{false};
  std::function<void()> m_notify;
};

// Key ring record, 12 bytes: kind (0 press, 1 repeat, 2 release), key
// code, tick count in ms.
struct UiKeyRecord {
  uint32_t kind;
  uint32_t code;
  uint32_t tick;
};
static_assert(sizeof(UiKeyRecord) == 12);

// Pointer ring record, 16 bytes: kind (0 down, 1 move, 2 up), screen x and
// y, tick count in ms.
struct UiPointerRecord {
  uint32_t kind;
  int32_t x;
  int32_t y;
  uint32_t tick;
};
static_assert(sizeof(UiPointerRecord) == 16);

enum UiInputKind : int {
  kUiInputWake = 0,
  kUiInputKeys = 1,
  kUiInputPointer = 2,
  kUiInputTick = 3
};

class CKitPort;

// The one UI thread object: runs the kit's loop (on the calling thread in
// mode 1, on its own thread in event mode) and is the kit's idle hook.
class CUiThread {
 public:
  // The one object; priority 0 means 3 and stack size 0 means 300000.
  static CUiThread* Instance(CKitPort* port, HWND window, int priority, uint32_t stackSize);
  static CUiThread* Current();
  static void Release();

  // Mode 1: runs Run here and returns when the loop ends. Event mode:
  // starts the thread; false when it cannot be made.
  bool Start();
  // The loop: queues enabled, start semaphore released, the kit's loop run
  // until kit message 22; then the kit is taken down.
  int Run();
  // The idle hook; answers whether the kit's queue is worth another look.
  bool OnIdle();
  void DrainKeys();
  void DrainPointer();
  // Event mode: waits for the thread to end (bounded); false on time-out.
  bool Join(DWORD milliseconds);
  bool Running() const { return m_running; }
  int Priority() const { return m_priority; }
  uint32_t StackSize() const { return m_stackSize; }

 private:
  CUiThread(CKitPort* port, HWND window, int priority, uint32_t stackSize);
  static DWORD ThreadBody(LPVOID self);

  CKitPort* m_port;
  HWND m_window;
  int m_priority;
  uint32_t m_stackSize;
  HANDLE m_thread = nullptr;
  UINT m_tickTimer = 0;
  std::atomic<bool> m_running{false};
  SHORT m_lastKey = 0;
  bool m_keyHeld = false;
  bool m_pointerDown = false;
};

class CKitPort {
 public:
  // `mode` 1 runs the kit's loop on the main thread, 0 on the UI thread.
  CKitPort(HWND window, int mode, int directInput, CScreenManager* screens);
  ~CKitPort();
  CKitPort(const CKitPort&) = delete;
  CKitPort& operator=(const CKitPort&) = delete;

  // 0; -1 when an input ring or the key event cannot be made; 16 without a
  // UI thread object. In event mode the UI thread starts here.
  int Start();
  // Ends the loop in event mode (kit message 22, the thread waited for),
  // closes the rings and the input events.
  void Stop();

  // Released once when the UI loop has started (borrowed).
  void SetStartSemaphore(HANDLE s) { m_startSemaphore = s; }

  // Input from the window procedure (event kinds of the screen manager).
  // Without the direct-input flag keys and pointer go to the translators
  // below; with it, straight to the screen manager.
  bool GuiTranslateEvent(int kind, uint32_t code, uint32_t data);
  // Left down, left up, and moves with the left button flag (bit 0) held,
  // as pointer records at screen coordinates.
  void GuiPointerInput(int kind, uint32_t flags, PegPoint point);
  // Key down (bit 30 of the flags: a repeat), key up; keys without a
  // key-state bit are ignored.
  void GuiKeyInput(int kind, uint32_t code, uint32_t flags);
  // The key-state bit of a key kind (0 for none); `code` gets the kind.
  uint32_t GuiKeyStateBit(uint32_t kind, uint32_t* code) const;

  int Mode() const { return m_mode; }
  HWND Window() const { return m_window; }
  CScreenManager* Screens() const { return m_screens; }
  UiInputQueue& Keys() { return m_keys; }
  UiInputQueue& Pointer() { return m_pointer; }
  CUiThread* Thread() const { return m_thread; }

  // Waits for an input event; the kind signalled, or -1 when the wait
  // failed.
  int WaitInput();
  bool Pending() const { return m_pending; }
  void ClearPending() { m_pending = false; }
  HANDLE Event(int kind) const;
  // Wakes the UI thread after another thread posted a kit message.
  void Wake();
  void ReleaseStartSemaphore();

 private:
  struct Waitable {
    int kind;
    HANDLE handle;
  };

  HWND m_window;
  int m_mode;
  int m_directInput;
  CScreenManager* m_screens;
  int m_priority = 3;
  uint32_t m_stackSize = 300000;
  uint32_t m_keyState[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  UiInputQueue m_keys;
  UiInputQueue m_pointer;
  std::vector<Waitable> m_waits;
  std::atomic<bool> m_pending{false};
  HANDLE m_startSemaphore = nullptr;
  bool m_startReleased = false;
  uint32_t m_heldKey = 0;
  CUiThread* m_thread = nullptr;
};
