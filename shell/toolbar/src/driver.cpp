// The stream entry points and the control codes of "SHL0:". Codes that
// change the item list or the area flags become commands the window thread
// handles; the others set fields and ask for a repaint. Every code runs on
// the calling thread and reports errors through its last error.
#include <ce/bytes.h>
#include <ce/debug.h>
#include <ce/msgqueue.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "toolbar_internal.h"

namespace quickbar {

Toolbar::Toolbar() {
  readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  runEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  idleEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  connectedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  disconnectedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

Toolbar::~Toolbar() {
  // The window thread goes first: its destruction stops the link thread.
  if (HWND w = window.load()) {
    SendMessageW(w, WM_COMMAND, kCmdDestroy, 0);
  }
  if (windowThread) {
    WaitForSingleObject(windowThread, 5000);
    CloseHandle(windowThread);
  }
  StopLinkThread();
  {
    std::lock_guard lk(portLock);
    if (com3 != INVALID_HANDLE_VALUE) CloseHandle(com3);
    com3 = INVALID_HANDLE_VALUE;
  }
  rx.Clear();
  tx.Clear();
  if (linkServer) FreeLibrary(linkServer);
  if (powerNotifications) StopPowerNotifications(powerNotifications);
  if (powerQueue) CloseMsgQueue(powerQueue);
  if (key) RegCloseKey(key);
  CloseHandle(runEvent);
  CloseHandle(idleEvent);
  CloseHandle(connectedEvent);
  CloseHandle(disconnectedEvent);
  CloseHandle(readyEvent);
}

namespace {

std::atomic<uint32_t> g_opens{0};

Toolbar*& Instance() {
  static Toolbar* t = nullptr;
  return t;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

uint32_t U32(const BYTE* p) { return ce::get_le32(p); }

LRESULT Send(WORD command, WORD high, LPARAM param) {
  HWND w = TB().window;
  if (!w) return 0;  // before the window exists commands are lost
  return SendMessageW(w, WM_COMMAND, MAKEWPARAM(command, high), param);
}

// Runs `work` on the window thread, which owns the item list; without a
// window there is no list to read.
void OnWindow(const std::function<void()>& work) {
  if (HWND w = TB().window) SendMessageW(w, kMsgRun, 0, reinterpret_cast<LPARAM>(&work));
}

// Fails the link codes with their error.
BOOL LinkResult(DWORD error) { return error ? Fail(error) : TRUE; }

BOOL Control(DWORD open, DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
             DWORD* returned) {
  Toolbar& tb = TB();
  switch (code) {
    case kSetAreas:
      if (in && inSize >= 4) Send(kCmdSetAreas, 0, static_cast<LPARAM>(U32(in)));
      return TRUE;
    case kGetAreas:
      if (out && outSize >= 4) {
        ce::put_le32(out, tb.areas);
        if (returned) *returned = 4;
      }
      return TRUE;
    case kAddItem: {
      if (!in || inSize < kItemRecordSize) return TRUE;
      const Item item = ParseItemRecord(in);
      const uint16_t id = static_cast<uint16_t>(Send(kCmdAdd, 0, reinterpret_cast<LPARAM>(&item)));
      if (id == 0) return FALSE;
      if (out && outSize >= 2) {
        ce::put_le16(out, id);
        if (returned) *returned = 2;
      }
      return TRUE;
    }
    case kReset: Send(kCmdReset, 0, 0); return TRUE;
    case kRemoveAll: Send(kCmdRemoveAll, 0, 0); return TRUE;
    case kRemoveItem:
      if (!in || inSize < 2) return TRUE;
      return Send(kCmdRemove, ce::get_le16(in), 0) ? TRUE : FALSE;
    case kGetFreeSpans: {
      if (!out) return TRUE;
      std::vector<std::pair<uint16_t, uint16_t>> spans;
      OnWindow([&] { spans = tb.list.FreeSpans(tb.geo, tb.areas); });
      const DWORD need = DWORD(4 * spans.size());
      if (outSize > need) {
        for (size_t i = 0; i < spans.size(); ++i) {
          ce::put_le16(out + 4 * i, spans[i].first);
          ce::put_le16(out + 4 * i + 2, spans[i].second);
        }
        if (returned) *returned = need;
      }
      return TRUE;
    }
    case kShow:
      if (in && inSize >= 1)
        if (HWND w = tb.window) ShowWindow(w, in[0] == 1 ? SW_SHOWNOACTIVATE : SW_HIDE);
      return TRUE;
    case kGetItem: {
      if (!in || inSize < 2 || !out || outSize < kItemRecordSize) return TRUE;
      const uint16_t id = ce::get_le16(in);
      bool found = false;
      OnWindow([&] {
        if (const Item* it = tb.list.Find(id)) {
          WriteItemRecord(*it, out);
          found = true;
        }
      });
      if (!found) {
        if (returned) *returned = 0;
        return FALSE;
      }
      if (returned) *returned = kItemRecordSize;
      return TRUE;
    }
    case kUpdateItem: {
      if (!in) return TRUE;
      if (inSize < kItemRecordSize) return TRUE;
      const Item item = ParseItemRecord(in);
      return Send(kCmdUpdate, 0, reinterpret_cast<LPARAM>(&item)) ? TRUE : FALSE;
    }
    case kGetWindow:
      if (!out || outSize < 4) return FALSE;
      ce::put_le32(out, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tb.window.load())));
      if (returned) *returned = 4;
      return TRUE;
    case kSetLinkMode:
      if (!in || inSize < 4) return TRUE;
      return tb.SwitchMode(U32(in));
    case kGetLinkMode:
      if (!out || outSize < 4) return FALSE;
      ce::put_le32(out, tb.mode);
      if (returned) *returned = 4;
      return TRUE;
    case kLinkRead: {
      const DWORD timeout = (in && inSize == 4) ? U32(in) : INFINITE;
      DWORD n = 0;
      const DWORD rc = tb.LinkRead(open, timeout, out, outSize, &n);
      if (returned) *returned = n;
      return LinkResult(rc);
    }
    case kLinkWrite: {
      DWORD n = 0;
      const DWORD rc = tb.LinkWrite(in, inSize, &n);
      if (returned) *returned = n;
      return LinkResult(rc);
    }
    case kLinkPurge: tb.Purge(); return TRUE;
    case kLinkConfigure:
      if (!in || inSize != 16) return FALSE;
      return tb.Configure(U32(in), U32(in + 4), U32(in + 8), U32(in + 12));
    case kLinkSetTimeout:
      if (!in || inSize != 4) return FALSE;
      return tb.SetReadTimeout(U32(in));
    case kSetSignal:
      if (!in || inSize != 8) return FALSE;
      tb.signalLevel = U32(in);
      tb.fixState = U32(in + 4);
      if (HWND w = tb.window) return InvalidateRect(w, &tb.geo.signal, FALSE);
      return FALSE;
    case kSetTime: {
      if (!in || inSize != 16) return FALSE;
      SYSTEMTIME t;
      WORD* f = &t.wYear;
      for (int i = 0; i < 8; ++i) f[i] = ce::get_le16(in + 2 * i);
      if (!SetSystemTime(&t)) return FALSE;
      tb.clockValid = true;
      if (tb.areas & kAreaClock) tb.Repaint(&tb.geo.clock);
      return TRUE;
    }
    case kLinkWait: {
      const DWORD timeout = (in && inSize == 4) ? U32(in) : INFINITE;
      // In slices, ending early when another thread closes the handle.
      const DWORD start = GetTickCount();
      for (;;) {
        DWORD slice = 100;
        if (timeout != INFINITE) {
          const DWORD passed = GetTickCount() - start;
          slice = passed >= timeout ? 0 : std::min<DWORD>(slice, timeout - passed);
        }
        if (WaitForSingleObject(tb.connectedEvent, slice) == WAIT_OBJECT_0) return TRUE;
        if (slice == 0 || tb.Closed(open)) return FALSE;
      }
    }
    case kSuspendPaint: tb.paintEnabled = false; return TRUE;
    case kResumePaint:
      tb.paintEnabled = true;
      tb.Repaint();
      return TRUE;
    case kSetScreenColour: {
      if (!in || inSize < 4) return TRUE;
      const uint32_t scheme = U32(in);
      tb.colour = scheme == 1   ? RGB(132, 198, 189)
                  : scheme == 2 ? RGB(159, 185, 139)
                                : RGB(146, 161, 196);
      if (HWND c = tb.connWindow) InvalidateRect(c, nullptr, FALSE);
      return TRUE;
    }
    case kSetText: {
      if (!in || inSize <= 4) return FALSE;
      const uint32_t id = U32(in);
      if (id == 0) return FALSE;
      std::u16string text;
      for (DWORD p = 4; p + 1 < inSize; p += 2) {
        const char16_t c = static_cast<char16_t>(ce::get_le16(in + p));
        if (!c) break;
        text.push_back(c);
      }
      std::lock_guard lk(tb.textLock);
      tb.texts[id] = std::move(text);
      return TRUE;
    }
    case kSetNmeaPort:
      if (!in || inSize != sizeof(DCB)) return FALSE;
      {
        std::lock_guard lk(tb.settingsLock);
        std::memcpy(&tb.settings, in, sizeof(DCB));
      }
      return TRUE;
    default: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Invalid IOCTRL code %d\n", static_cast<int32_t>(code));
      std::u16string text(buf, buf + std::strlen(buf));
      DebugText(text.c_str());
      return Fail(1);
    }
  }
}

}  // namespace

std::mutex& InstanceLock() {
  static auto* m = new std::mutex;
  return *m;
}

Toolbar& TB() {
  std::lock_guard lk(InstanceLock());
  if (!Instance()) Instance() = new Toolbar;
  return *Instance();
}

void DestroyDriver() {
  Toolbar* t;
  {
    std::lock_guard lk(InstanceLock());
    t = Instance();
  }
  // Ended while still reachable: its threads call TB() until they are gone.
  delete t;
  std::lock_guard lk(InstanceLock());
  Instance() = nullptr;
}

}  // namespace quickbar

using namespace quickbar;

extern "C" {

__attribute__((visibility("default"))) DWORD SHL_Init(DWORD) {
  Toolbar& tb = TB();
  if (!tb.windowThread)
    tb.windowThread = CreateThread(nullptr, 0, WindowThread, nullptr, 0, nullptr);
  if (!tb.windowThread) SetEvent(tb.readyEvent);
  return 1;
}

__attribute__((visibility("default"))) BOOL SHL_Deinit(DWORD) { return TRUE; }

__attribute__((visibility("default"))) DWORD SHL_Open(DWORD, DWORD, DWORD) {
  ++g_opens;
  Toolbar& tb = TB();
  std::lock_guard lk(tb.openLock);
  if (++tb.nextOpen == 0) ++tb.nextOpen;  // 0 is the failed open
  tb.closedOpens.erase(tb.nextOpen);
  return tb.nextOpen;
}

__attribute__((visibility("default"))) BOOL SHL_Close(DWORD open) {
  --g_opens;
  Toolbar& tb = TB();
  std::lock_guard lk(tb.openLock);
  tb.closedOpens.insert(open);
  return TRUE;
}

__attribute__((visibility("default"))) DWORD SHL_Write(DWORD, const void* bytes, DWORD count) {
  return TB().Write(bytes, count);
}

__attribute__((visibility("default"))) BOOL SHL_IOControl(DWORD open, DWORD code, const BYTE* in,
                                                          DWORD inSize, BYTE* out, DWORD outSize,
                                                          DWORD* returned) {
  return Control(open, code, in, inSize, out, outSize, returned);
}

}  // extern "C"
