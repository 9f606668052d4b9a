// The application's side of the shell's toolbar driver ("SHL0:"): the title
// of the current screen, the GPS reception indicator and the clock. Every
// request is a DeviceIoControl on the client's handle; without a handle
// nothing is sent and the call reports failure, which callers ignore.
//
// Item request (code 0x1200000C, 628 bytes, little-endian):
//   0  2  item id (1)            2  2  x (free area left)
//   4  2  width                  6  1  kind bits (2: text runs follow)
//   7  1  unused                 8  4  item option (1)
//   12 .. text block: run count, then per run face, style, n, n UTF-16LE
//         units, and a byte repeating the run count (at most 255 bytes)
//   620 4 notify window (0)      624 4 notify message (0)
//
// SetTitle and Reset run on the UI thread; the indicator and clock calls run
// in the position provider's thread. The handle is shared under a lock, so
// closing it never races a request.
#pragma once

#include <ce/deviceio.h>

#include "ovnbccomponent.h"
#include <ce/time.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace toolbar_codes {
constexpr DWORD kSetMode = 0x12000004;
constexpr DWORD kAddItem = 0x1200000C;
constexpr DWORD kRemoveAll = 0x12000010;
constexpr DWORD kFreeArea = 0x1200001C;
constexpr DWORD kShowWindow = 0x12000020;
constexpr DWORD kGpsLevel = 0x1200004C;
constexpr DWORD kSetClock = 0x12000050;
}  // namespace toolbar_codes

inline constexpr size_t kToolbarItemSize = 628;
inline constexpr size_t kToolbarTitleChars = 24;

// One run of a text item: face 1 condensed, 2 bold, else the default;
// style bits 1 bold, 2 italic, 4 underline. It keeps at most 47 characters,
// of which the first 24 are sent.
struct ToolbarTextRun {
  static constexpr size_t kMaxChars = 47;
  uint8_t face = 0;
  uint8_t style = 0;
  std::u16string text;
  // face, style, L = min(length, 24), then L characters UTF-16LE; 3 + 2 L.
  size_t Encode(uint8_t* out) const;
};

struct ToolbarItemHeader {
  uint16_t x = 0;
  uint16_t width = 0;
  uint32_t id = 0;  // the low 16 bits are sent; the driver refuses 0
  // Bit 1 lays the runs out from the right, else bit 0 centres them; bits 2
  // and 3 go into every run's drawing format.
  uint32_t layout = 0;
  uint32_t notifyWindow = 0;
  uint32_t notifyMessage = 0;
  void Init(uint16_t x, uint32_t id, uint16_t width, uint32_t layout, uint32_t notifyWindow,
            uint32_t notifyMessage);
};

// A text item of runs drawn one after the other.
class CToolbarTextItem {
 public:
  // The text block's offsets are 8-bit: it holds at most 255 bytes.
  static constexpr size_t kMaxBlock = 255;
  CToolbarTextItem(uint16_t x, uint32_t id, uint16_t width, uint32_t layout,
                   uint32_t notifyWindow = 0, uint32_t notifyMessage = 0);
  // Appended after the runs there are; a null text is empty.
  const ToolbarTextRun& AddRun(const char16_t* text, uint8_t face, uint8_t style);
  size_t RunCount() const { return m_runs.size(); }
  // The run count, then each run with a byte repeating the count; runs that
  // would take the block past 255 bytes are left out. Returns the length.
  size_t EncodeRuns(uint8_t* out) const;
  // The 628-byte request of code 0x1200000C, kind 2.
  void BuildRecord(uint8_t out[kToolbarItemSize]) const;
  const ToolbarItemHeader& Header() const { return m_header; }

 private:
  ToolbarItemHeader m_header;
  std::vector<ToolbarTextRun> m_runs;
};

// A 16 x 16 picture item: 16-bit pixels (5 bits each of red, green and
// blue), row by row from the top.
struct CToolbarIconItem {
  ToolbarItemHeader header;
  uint16_t pixels[16 * 16] = {};
  // The 628-byte request of code 0x1200000C, kind 1, pixels from byte 108.
  void BuildRecord(uint8_t out[kToolbarItemSize]) const;
};

// Copies a file into the object store (the RAM file system of "\Windows"),
// first moving the memory division so the store has room for it.
bool CopyToObjectStore(const char16_t* source, const char16_t* target);

class CToolbarClient {
 public:
  static CToolbarClient& Instance();
  CToolbarClient() = default;
  ~CToolbarClient();
  CToolbarClient(const CToolbarClient&) = delete;
  CToolbarClient& operator=(const CToolbarClient&) = delete;

  // Opens "SHL0:"; false when the device is not there.
  bool Open();
  // Registers the driver library (copied into "\Windows" when it can be,
  // else from the disk) and opens the device; false, with no handle, when
  // the registration fails.
  bool RegisterAndOpen();
  // Removes all items, shows the toolbar window and closes the handle.
  void Close();

  // A one-byte request (kShowWindow: 1 shows the toolbar, 2 hides it).
  bool SendByte(DWORD code, uint8_t value) { return Send(code, &value, 1); }
  bool SetTitle(const std::u16string& title);
  // Places the item; false when it is refused (id 0, an overlap) or there
  // is no handle.
  bool AddTextItem(const CToolbarTextItem& item);
  bool AddIconItem(const CToolbarIconItem& item);
  // The bit set: 1 battery gauge, 2 clock, 4 GPS indicator, 8 a status icon.
  bool SetMode(uint32_t mode);
  // Removes all items; the driver's mode goes back to 7.
  bool ClearItems() { return Send(toolbar_codes::kRemoveAll, nullptr, 0); }
  // 1 shows the toolbar window, any other value hides it.
  bool ShowToolbar(uint8_t value) { return SendByte(toolbar_codes::kShowWindow, value); }
  bool HideToolbar() { return ShowToolbar(2); }
  // The free gaps as (x, width) pairs of 16 bits; `size` holds the buffer's
  // size and receives the bytes returned (none when the list does not fit).
  bool GetFreeAreas(void* buffer, DWORD& size);
  bool Reset();
  // One write of the bytes to the driver; true only when all were taken.
  bool Write(const void* bytes, DWORD size);
  bool TitleActive() const { return m_titleActive; }

  // A detailed fix: status "3D"/"2D" gives the level of the quality byte
  // with flag 1, anything else level 0 with flag 0.
  bool OnDetailedPvt(const char status[2], uint8_t quality);
  // A fix: the clock is set from its time once after start and once each
  // time the fix comes back after it was lost.
  void OnPvt(bool fixValid, const SYSTEMTIME& gpsTime);

  // The request bytes of one title item.
  static void BuildTitleItem(const std::u16string& title, uint16_t left, uint16_t right,
                             uint8_t out[kToolbarItemSize]);
  static int32_t LevelOfQuality(uint8_t quality);

 private:
  bool Send(DWORD code, const void* in, DWORD inSize, void* out = nullptr, DWORD outSize = 0);
  bool Refresh();

  std::mutex m_lock;
  HANDLE m_device = nullptr;
  uint16_t m_left = 0;
  uint16_t m_right = 0;
  bool m_titleActive = false;
  std::u16string m_title;
  bool m_clockPending = true;
};

// Keeps the toolbar's GPS indicator and clock current: subscribed to the
// position provider's detailed fix and fix records (priority 251, both
// from the component that owns the detailed fix). Deliveries run in the
// provider's thread.
class CToolbarPositionConsumer : public ovnBCComponent {
 public:
  explicit CToolbarPositionConsumer(CToolbarClient& client = CToolbarClient::Instance())
      : m_client(client) {}
  ~CToolbarPositionConsumer() override { Stop(); }

  // False when no component provides the detailed fix or it refuses.
  bool Start();
  void Stop();
  bool Started() const { return m_pPublisher != nullptr; }

  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

 private:
  static void OnRecord(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                       ovnCData<>* data);

  CToolbarClient& m_client;
  ovnBCComponent* m_pPublisher = nullptr;
};
