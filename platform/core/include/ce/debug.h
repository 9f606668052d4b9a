// The debug port: OutputDebugStringW and NKDbgPrintfW write UTF-8 to
// standard error. The port can be switched off (environment
// TREK_DEBUG_PORT=0 or debug_port_enable(false)) and captured by tests.
#pragma once

#include <string>

#include "ce/types.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
// Wide format with the Windows semantics of ce/wstr.h.
void NKDbgPrintfW(LPCWSTR format, ...);

#define RETAILMSG(cond, printf_exp) ((cond) ? (NKDbgPrintfW printf_exp), 1 : 0)
#define DEBUGMSG(cond, printf_exp) ((void)0)

namespace ce {

void debug_port_enable(bool on);
bool debug_port_enabled();

// While a capture is open, everything written to the port is also appended
// to it (even when the port is switched off). Captures are process-wide.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  std::u16string text() const;
  void clear();
};

}  // namespace ce
