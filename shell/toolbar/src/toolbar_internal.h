// The toolbar driver's one object and the pieces its sources share. The
// item list and all drawing belong to the window thread; control codes
// change them only through commands that thread handles one at a time.
// Fields that callers' threads write directly are atomic; the shell-unload
// record, touched by the link thread's hooks and the window thread's poll,
// sits under its own lock.
#pragma once

#include <windows.h>

#include <ce/deviceio.h>
#include <ce/windlg.h>
#include <ce/winuser.h>
#include <ce/registry.h>
#include <ce/serial.h>
#include <ce/sysinfo.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/quickbar.h"

#ifndef WS_EX_TOPMOST
#define WS_EX_TOPMOST 0x00000008u
#endif
#ifndef WS_EX_TOOLWINDOW
#define WS_EX_TOOLWINDOW 0x00000080u
#endif

namespace quickbar {

// Window commands (WM_COMMAND low words).
constexpr WORD kCmdDestroy = 40002, kCmdSetAreas = 40006, kCmdAdd = 40007, kCmdRemoveAll = 40008,
               kCmdReset = 40009, kCmdRemove = 40010, kCmdClock = 40012, kCmdUpdate = 40014;
constexpr UINT kMsgCardIn = 0x502, kMsgCardOut = 0x503, kMsgLinkUp = 0x504, kMsgLinkDown = 0x505;
constexpr UINT kMsgProgress = 0x900;
// The driver's own: runs a std::function<void()> (lParam) on the window thread.
constexpr UINT kMsgRun = WM_USER + 0x7F00;
constexpr UINT_PTR kTimerClock = 1, kTimerBattery = 2, kTimerCard = 3, kTimerUnload = 101;

struct TextRun {
  uint8_t face = 0;
  uint8_t style = 0;
  std::u16string text;  // at most kRunChars characters
  bool operator==(const TextRun&) const = default;
};

struct Item {
  uint16_t id = 0;
  uint16_t x = 0;
  uint16_t width = 0;
  uint8_t content = 0;
  uint32_t style = 0;
  std::vector<TextRun> runs;
  // 256 pixels of 5-5-5, rows top down; shared by the copies of one item.
  std::shared_ptr<std::vector<uint16_t>> icon;
  uint32_t notifyWindow = 0;
  uint32_t notifyMessage = 0;
  int32_t end() const { return int32_t(x) + width; }
};

// An item from a 628-byte record. Runs keep kRunChars characters; a run
// whose characters would pass the 96-byte block ends the runs.
Item ParseItemRecord(const uint8_t* record);
// Fills the item's fields of a record (the rest is left as it was).
void WriteItemRecord(const Item& item, uint8_t* record);

// Areas of the strip for a client width.
struct Geometry {
  RECT client{};
  RECT battery{}, clock{}, pcLink{}, signal{};
  int32_t clockSpanLeft() const { return battery.right + 21; }
  int32_t clockSpanRight() const { return signal.left - 21; }
};
Geometry MakeGeometry(int32_t width);

// The item list and its placement rules for one geometry and flag set.
struct ItemList {
  std::list<Item> items;
  bool Fits(const Geometry& g, uint32_t areas, int32_t x, int32_t w) const;
  // Inserts a copy in x order when it fits; its id, else 0.
  uint16_t Add(const Geometry& g, uint32_t areas, const Item& item);
  // Replaces the first item of the id when the new one is text only; the id
  // or 0 when none has it.
  uint16_t Update(const Item& item);
  bool Remove(uint16_t id);
  // Drops the items that lie in a reserved span of the flags.
  void DropReserved(const Geometry& g, uint32_t areas);
  std::vector<std::pair<uint16_t, uint16_t>> FreeSpans(const Geometry& g, uint32_t areas) const;
  // The item under a click at x, or null.
  const Item* At(int32_t x) const;
  const Item* Find(uint16_t id) const;
};

// The shared byte ring of the link (size a power of two).
class ByteRing {
 public:
  explicit ByteRing(uint32_t size);
  ~ByteRing();
  ByteRing(const ByteRing&) = delete;
  ByteRing& operator=(const ByteRing&) = delete;
  // All or nothing.
  bool Put(const void* bytes, uint32_t n);
  uint32_t Get(void* buffer, uint32_t max);
  void Clear();
  uint32_t Count();
  HANDLE DataEvent() const { return m_data; }

 private:
  std::mutex m_lock;
  std::vector<uint8_t> m_buf;
  uint32_t m_mask;
  uint32_t m_count = 0, m_read = 0, m_write = 0;
  HANDLE m_data, m_empty;
};

struct UnloadRecord {
  uint32_t progress = 0;
  uint32_t state = 0;  // 0 idle, 1 requested, 2 waiting for the shell, 3 unloaded
  HWND shellWindow = nullptr;
  DWORD shellPid = 0;
};

class Toolbar {
 public:
  Toolbar();
  ~Toolbar();

  // Window thread (window.cpp).
  HINSTANCE instance = nullptr;
  HANDLE windowThread = nullptr;
  // Set once the window thread has made its windows (or failed to); the
  // start returns before, as the window thread's start-up opens the device.
  HANDLE readyEvent;
  std::atomic<DWORD> windowThreadId{0};
  std::atomic<HWND> window{nullptr};
  std::atomic<HWND> connWindow{nullptr};
  std::atomic<uint8_t> battery{255};
  Geometry geo;
  std::atomic<uint32_t> areas{0};
  std::atomic<uint32_t> signalLevel{0}, fixState{0};
  std::atomic<bool> clockValid{false};
  std::atomic<bool> paintEnabled{true};
  ItemList list;             // window thread only
  std::u16string clockText;  // as last drawn (window thread)
  std::mutex drawnLock;
  std::vector<std::u16string> drawnTexts;          // texts of the last paint, for readers
  std::map<uint32_t, std::u16string> screenTexts;  // the connection screen's, by id

  void Repaint(const RECT* area = nullptr);
  LRESULT Command(WORD command, WORD high, LPARAM param);

  // Link (link.cpp).
  std::atomic<uint32_t> mode{0};
  std::mutex portLock;  // the two line handles
  HANDLE com5 = INVALID_HANDLE_VALUE;
  HANDLE com3 = INVALID_HANDLE_VALUE;
  std::mutex settingsLock;
  DCB settings{};
  std::atomic<bool> linkUp{false};
  HANDLE runEvent, idleEvent, connectedEvent, disconnectedEvent;
  // Held by the link thread from its look at the run event to the line's
  // open, and by a switch while it resets the event: no open after a switch.
  std::mutex lineOpenLock;
  HANDLE linkThread = nullptr;
  std::atomic<bool> stopLink{false};
  HMODULE linkServer = nullptr;
  std::mutex switchLock;
  std::atomic<bool> switching{false};
  ByteRing rx{32768};
  ByteRing tx{1024};
  std::vector<uint8_t> transfer = std::vector<uint8_t>(32768);

  void StartLinkThread();
  void StopLinkThread();
  BOOL SwitchMode(uint32_t m);
  DWORD LinkRead(DWORD open, DWORD timeoutMs, void* out, DWORD outSize, DWORD* count);
  // Opens are numbered; a closed one is remembered so its blocked reads end.
  std::mutex openLock;
  std::set<DWORD> closedOpens;
  DWORD nextOpen = 0;
  bool Closed(DWORD open);
  DWORD LinkWrite(const void* in, DWORD inSize, DWORD* count);
  void Purge();
  BOOL Configure(DWORD baud, DWORD readMs, DWORD rxQueue, DWORD txQueue);
  BOOL SetReadTimeout(DWORD readMs);
  DWORD Write(const void* bytes, DWORD count);
  HANDLE Line();
  void WakeLine();  // 0x505 in modes 2 and 3

  // Connection screen (connscreen.cpp).
  std::atomic<COLORREF> colour{RGB(146, 161, 196)};
  std::mutex textLock;
  std::map<uint32_t, std::u16string> texts;
  bool Text(uint32_t id, std::u16string& out);
  void ShowConnection(bool show);

  // Start-up, power, card, unload (startup.cpp).
  HANDLE powerQueue = nullptr;
  HANDLE powerNotifications = nullptr;
  std::atomic<bool> cardTimer{false};
  std::mutex unloadLock;
  UnloadRecord unload;
  HKEY key = nullptr;  // open from link-up until unload (under unloadLock)
  void StartUp(HWND w);
  void BatteryFromNotification();
  void BatteryFromPoll();
  void UpdateCardId();
  void StoreCardId(const std::u16string& id);
  void LinkUpHooks();
  void LinkDownHook();
  void UnloadPoll();
  void AddFonts();
  void RemoveFonts();
};

Toolbar& TB();
// Ends the driver's object (the library's unload; tests).
void DestroyDriver();

// Start-up helpers shared by the sources.
bool EnsureFreeStorage(uint64_t bytes);
bool CopyWithRoom(LPCWSTR source, LPCWSTR target);
bool WriteValue(const char16_t* name, DWORD type, const void* data, DWORD size);
bool ReadDword(HKEY key, const char16_t* name, DWORD& value);
void DebugText(const char16_t* text);

// Drawing helpers (window.cpp): a 5-6-5 canvas the size of a client area.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint16_t* bits = nullptr;
  int32_t width = 0, height = 0;
  bool Make(int32_t w, int32_t h);
  void Free();
  // Bitmap `id` at (x, y); keyed by its top-left colour unless opaque.
  bool Draw(uint32_t id, int32_t x, int32_t y, bool opaque = false, int32_t clipRight = 1 << 30);
};

DWORD WindowThread(LPVOID);
LRESULT ConnectionProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace quickbar
