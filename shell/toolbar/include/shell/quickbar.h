// The toolbar driver Quickbar, stream device "SHL0:": the 23-pixel strip at
// the top of the screen (battery, clock, signal, PC link, programs' items),
// the serial PC link and NMEA relay, the connection screen, the battery,
// memory-card identifier and shell-unload state. Programs reach it through
// the stream entry points below (the device manager calls them on the
// calling program's thread) and the control codes of this header.
#pragma once

#include <cstdint>

#include <ce/types.h>

namespace quickbar {

// Control codes; each answers a BOOL and reports errors through the
// calling thread's last error.
constexpr uint32_t kSetAreas = 0x12000004;
constexpr uint32_t kGetAreas = 0x12000008;
constexpr uint32_t kAddItem = 0x1200000C;
constexpr uint32_t kReset = 0x12000010;
constexpr uint32_t kRemoveAll = 0x12000014;
constexpr uint32_t kRemoveItem = 0x12000018;
constexpr uint32_t kGetFreeSpans = 0x1200001C;
constexpr uint32_t kShow = 0x12000020;
constexpr uint32_t kGetItem = 0x12000024;
constexpr uint32_t kUpdateItem = 0x12000028;
constexpr uint32_t kGetWindow = 0x1200002C;
constexpr uint32_t kSetLinkMode = 0x12000030;
constexpr uint32_t kGetLinkMode = 0x12000034;
constexpr uint32_t kLinkRead = 0x12000038;
constexpr uint32_t kLinkWrite = 0x1200003C;
constexpr uint32_t kLinkPurge = 0x12000040;
constexpr uint32_t kLinkConfigure = 0x12000044;
constexpr uint32_t kLinkSetTimeout = 0x12000048;
constexpr uint32_t kSetSignal = 0x1200004C;
constexpr uint32_t kSetTime = 0x12000050;
constexpr uint32_t kLinkWait = 0x12000054;
constexpr uint32_t kSuspendPaint = 0x12000058;
constexpr uint32_t kResumePaint = 0x1200005C;
constexpr uint32_t kSetScreenColour = 0x12000060;
constexpr uint32_t kSetText = 0x12000064;
constexpr uint32_t kSetNmeaPort = 0x12000068;

// Status-area flags.
constexpr uint32_t kAreaBattery = 1, kAreaClock = 2, kAreaSignal = 4, kAreaPcLink = 8;

// Link modes.
constexpr uint32_t kModeNone = 0, kModeWatch = 1, kModeNmeaSerial = 2, kModePcLink = 3,
                   kModeNmeaUsb = 5;

// The item record of add, update and get (little-endian):
//   offset size
//   0      u16   item id (0 is not an id)
//   2      u16   x (toolbar pixels)
//   4      u16   width
//   6      byte  content: bit 0 icon, bit 1 text
//   7      byte  unused
//   8      u32   layout: bit 0 centre, 1 right, 2 vertical centre, 3 bottom
//   12     96    text block: run count N, then per run face, style, length
//                L, L UTF-16LE characters, one separator byte (N)
//   108    512   16 x 16 icon, 16-bit 5-5-5 pixels, rows top down
//   620    u32   notify window
//   624    u32   notify message
constexpr uint32_t kItemRecordSize = 628;
constexpr uint32_t kTextBlockOffset = 12, kTextBlockSize = 96;
constexpr uint32_t kIconOffset = 108, kIconBytes = 512;
constexpr uint32_t kNotifyWindowOffset = 620, kNotifyMessageOffset = 624;
// Characters a run keeps; longer runs are cut.
constexpr uint32_t kRunChars = 23;

constexpr int32_t kToolbarHeight = 23;

// Registry key of the driver's published values ("SDCardID", "Mode",
// "Progress") under HKEY_LOCAL_MACHINE.
constexpr const char16_t* kRegistryKey = u"Software\\Tolvanex\\Quickbar";

// The driver's own artwork: bitmap `id` of the library as 16-bit 5-6-5
// pixels, rows top down; false for an id it does not have.
bool ArtBitmap(uint32_t id, int32_t* width, int32_t* height, const uint16_t** pixels);

}  // namespace quickbar

// The stream entry points ("SHL" devices), exported by the library.
extern "C" {
DWORD SHL_Init(DWORD context);
BOOL SHL_Deinit(DWORD device);
DWORD SHL_Open(DWORD device, DWORD access, DWORD share);
BOOL SHL_Close(DWORD open);
DWORD SHL_Write(DWORD open, const void* bytes, DWORD count);
BOOL SHL_IOControl(DWORD open, DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize,
                   DWORD* returned);
}
