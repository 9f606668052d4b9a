// The double of the shell's "SHL0:" control codes (see ce/toolbar_shell.h).
#include <windows.h>

#include <ce/debug.h>

#include <cstring>
#include <mutex>

#include "ce/toolbar_shell.h"

namespace ce::toolbar_impl {

namespace {

// Answers control requests from one process-wide ShellState, with g_lock held around each access.
// ShellCode takes the lock, offers the request to ItemCode first and then goes through its own
// switch; both return whether the code was known, while result carries the answer to give. Tests
// read the outcome through shell_state and start afresh with reset_shell_state. The free area sits
// outside ShellState, which is why a reset leaves it alone.
std::mutex g_lock;
ce::toolbar::ShellState& state() {
  // Allocated once and never deleted, so it outlives static destruction; callers must hold g_lock
  // while they use the reference.
  static auto* s = new ce::toolbar::ShellState;
  return *s;
}
uint16_t g_freeLeft = 0;
uint16_t g_freeWidth = 320;

// The toolbar item codes; false for another code.
bool ItemCode(ce::toolbar::ShellState& s, DWORD code, const void* in, DWORD inSize, void* out,
              DWORD outSize, DWORD* returned, BOOL& result) {
  namespace tb = ce::toolbar;
  const auto* bytes = static_cast<const uint8_t*>(in);
  // Runs before the size checks, so refused requests are recorded too. A null input is kept as an
  // empty vector.
  auto keep = [&] {
    s.itemRequests.push_back({code, std::vector<uint8_t>(bytes, bytes + (in ? inSize : 0))});
  };
  // Does no bounds check of its own: test for at + 4 bytes first. The memcpy allows unaligned
  // input.
  auto u32 = [&](DWORD at) {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  switch (code) {
    case tb::kSetToolbarMode:
      keep();
      if (in && inSize >= 4) s.mode = u32(0);
      result = in && inSize >= 4;
      return true;
    case tb::kAddItem:
      keep();
      result = in && inSize >= 628;
      if (result) {
        ++s.items;
        // Taken even when the output has no room for it. Removing all items does not restart the
        // numbering; only a reset goes back to 1.
        const uint16_t handle = s.nextHandle++;
        if (out && outSize >= 2) {
          std::memcpy(out, &handle, 2);
          if (returned) *returned = 2;
        }
      }
      return true;
    case tb::kRemoveAllItems:
      keep();
      s.items = 0;
      result = TRUE;
      return true;
    case tb::kFreeArea:
      keep();
      result = out && outSize >= 4;
      if (result) {
        // The rest of a larger buffer reads as zero, and the whole size is reported: 32 bytes in,
        // 32 returned.
        std::memset(out, 0, outSize);
        std::memcpy(out, &g_freeLeft, 2);
        std::memcpy(static_cast<uint8_t*>(out) + 2, &g_freeWidth, 2);
        if (returned) *returned = outSize;
      }
      return true;
    case tb::kShowWindow:
      keep();
      if (in && inSize >= 1) s.windowShown = bytes[0] == 1;
      result = in && inSize >= 1;
      return true;
    case tb::kGpsLevel:
      keep();
      result = in && inSize >= 8;
      if (result) {
        s.gpsLevel = u32(0);
        s.gpsFlag = u32(4);
      }
      return true;
    case tb::kSetClock: {
      keep();
      result = FALSE;
      SYSTEMTIME st;
      FILETIME ft;
      if (in && inSize >= sizeof st) {
        std::memcpy(&st, in, sizeof st);
        // The conversion serves as the validity check, so a refused time never reaches
        // SetSystemTime.
        if (SystemTimeToFileTime(&st, &ft) && SetSystemTime(&st)) {
          ++s.clockSets;
          result = TRUE;
        }
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace

// True when the code is one of the shell's; result is then the answer.
bool ShellCode(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
               BOOL& result) {
  std::lock_guard<std::mutex> g(g_lock);
  auto& s = state();
  uint32_t value = 0;
  // Short or null input leaves value at 0, which kSetText then treats as no id.
  const bool hasValue = in && inSize >= 4;
  if (hasValue) std::memcpy(&value, in, 4);
  // A refused item request also returns here, since true means the code was known and result
  // already holds FALSE.
  if (ItemCode(s, code, in, inSize, out, outSize, returned, result)) return true;
  switch (code) {
    case ce::toolbar::kSetLinkMode:
      if (hasValue) {
        s.linkMode = value;
        ++s.linkModeChanges;
      }
      // Answered even without valid input, so a request with output only reads the mode.
      if (out && outSize >= 4) {
        std::memcpy(out, &s.linkMode, 4);
        if (returned) *returned = 4;
      }
      result = TRUE;
      return true;
    case ce::toolbar::kSelectColor:
      if (hasValue) s.colorIndex = value == 1 ? 1 : value == 2 ? 2 : 0;
      result = TRUE;
      return true;
    case ce::toolbar::kSetText:
      if (in && inSize > 4 && value != 0) {
        const auto* units = reinterpret_cast<const uint8_t*>(in) + 4;
        std::u16string text;
        // The size check above keeps inSize - 4 from wrapping. With 7 bytes of input, 3 follow the
        // id: one unit is read and the odd byte dropped. Text without a terminator ends with the
        // input.
        for (DWORD i = 0; i + 1 < inSize - 4; i += 2) {
          char16_t c;
          std::memcpy(&c, units + i, 2);
          if (c == 0) break;
          text.push_back(c);
        }
        s.texts[value] = text;
      }
      result = TRUE;
      return true;
    case ce::toolbar::kSetSerialSettings:
      if (in && inSize == 28) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(in);
        s.serialSettings.assign(bytes, bytes + 28);
        result = TRUE;
      } else {
        result = FALSE;
      }
      return true;
    default:
      s.unknownCodes.push_back(code);
      NKDbgPrintfW(u"SHL0: unknown control code 0x%08X\r\n", static_cast<unsigned>(code));
      return false;
  }
}

}  // namespace ce::toolbar_impl

ce::toolbar::ShellState ce::toolbar::shell_state() {
  std::lock_guard<std::mutex> g(ce::toolbar_impl::g_lock);
  // The copy is made before the guard releases the lock, so the caller gets a consistent snapshot.
  return ce::toolbar_impl::state();
}

void ce::toolbar::set_free_area(uint16_t left, uint16_t width) {
  std::lock_guard<std::mutex> g(ce::toolbar_impl::g_lock);
  ce::toolbar_impl::g_freeLeft = left;
  ce::toolbar_impl::g_freeWidth = width;
}

void ce::toolbar::reset_shell_state() {
  std::lock_guard<std::mutex> g(ce::toolbar_impl::g_lock);
  ce::toolbar_impl::state() = ce::toolbar::ShellState{};
}
