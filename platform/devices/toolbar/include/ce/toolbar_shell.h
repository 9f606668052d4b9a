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

struct ShellState {
  uint32_t linkMode = 0;
  uint32_t linkModeChanges = 0;
  uint32_t colorIndex = 0;  // 0, 1 or 2: the stored colour in use
  std::map<uint32_t, std::u16string> texts;
  std::vector<uint8_t> serialSettings;  // empty until set
  std::vector<uint32_t> unknownCodes;
};

ShellState shell_state();
void reset_shell_state();

}  // namespace ce::toolbar
