// The shell's control codes of "SHL0:", answered by a double until the
// driver's own modes arrive: the double keeps what the shell sent so tests
// can see it. Codes it does not know are written to the debug port and
// fail with ERROR_INVALID_PARAMETER.
//   0x12000030  link mode (input 32-bit; shorter input ignored); output 4
//               bytes: the mode in force
//   0x12000060  toolbar colour selector (1, 2, else 0); answers TRUE
//   0x12000064  text: 32-bit id and a zero-terminated UTF-16 text; stored
//               when the input is longer than 4 bytes and the id not 0
//   0x12000068  serial settings: exactly 28 bytes (DCB) are kept and
//               answered TRUE; any other length FALSE
// The application's item codes; each request's input is kept in order:
//   0x12000004  toolbar mode (4 bytes)         0x12000010  remove all items
//   0x1200000C  add item (628 bytes); the 2-byte output is its handle
//               (1, 2, ...); a shorter request fails
//   0x1200001C  free area: left edge and width as the first two 16-bit
//               values of the output (at least 4 bytes, else FALSE)
//   0x12000020  show (1) or hide (else) the toolbar window (1 byte)
//   0x1200004C  GPS level and flag (8 bytes, else FALSE)
//   0x12000050  SYSTEMTIME (16 bytes): sets the device clock; FALSE when
//               SystemTimeToFileTime refuses the time
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ce::toolbar {

constexpr uint32_t kSetLinkMode = 0x12000030;
constexpr uint32_t kSelectColor = 0x12000060;
constexpr uint32_t kSetText = 0x12000064;
constexpr uint32_t kSetSerialSettings = 0x12000068;
constexpr uint32_t kSetToolbarMode = 0x12000004;
constexpr uint32_t kAddItem = 0x1200000C;
constexpr uint32_t kRemoveAllItems = 0x12000010;
constexpr uint32_t kFreeArea = 0x1200001C;
constexpr uint32_t kShowWindow = 0x12000020;
constexpr uint32_t kGpsLevel = 0x1200004C;
constexpr uint32_t kSetClock = 0x12000050;

struct ItemRequest {
  uint32_t code;
  std::vector<uint8_t> in;
};

struct ShellState {
  uint32_t linkMode = 0;
  uint32_t linkModeChanges = 0;
  uint32_t colorIndex = 0;  // 0, 1 or 2: the stored colour in use
  std::map<uint32_t, std::u16string> texts;
  std::vector<uint8_t> serialSettings;  // empty until set
  std::vector<uint32_t> unknownCodes;
  // Item codes, in the order received.
  std::vector<ItemRequest> itemRequests;
  uint16_t nextHandle = 1;
  uint32_t items = 0;  // added since the last remove-all
  uint32_t mode = 0;
  bool windowShown = true;
  uint32_t gpsLevel = 0;
  uint32_t gpsFlag = 0;
  uint32_t clockSets = 0;
};

// The free area the double answers (kept across reset_shell_state).
void set_free_area(uint16_t left, uint16_t width);

ShellState shell_state();
void reset_shell_state();

}  // namespace ce::toolbar
