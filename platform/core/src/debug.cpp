// The debug port: UTF-8 lines to standard error, switchable, and captured
// for tests. One lock keeps concurrent writers' texts whole.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ce/codepage.h"
#include "ce/debug.h"
#include "ce/utf.h"
#include "ce/wstr.h"

namespace {

std::mutex& port_lock() {
  static auto* m = new std::mutex;
  return *m;
}

bool initial_enabled() {
  const char* v = std::getenv("TREK_DEBUG_PORT");
  return !(v && (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0));
}

bool g_enabled = initial_enabled();
int g_captures = 0;
std::u16string g_captured;

// Nothing written to the port is read: formatting it can be skipped.
bool port_unheard() {
  std::lock_guard lk(port_lock());
  return !g_enabled && g_captures == 0;
}

void write_port(const std::u16string& text) {
  std::lock_guard lk(port_lock());
  if (g_captures > 0) g_captured += text;
  if (g_enabled) {
    std::string utf8 = ce::to_utf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (text) write_port(text);
}

void OutputDebugStringA(LPCSTR text) {
  if (text) write_port(ce::from_ansi(text));
}

void NKDbgPrintfW(LPCWSTR format, ...) {
  if (!format || port_unheard()) return;
  va_list ap;
  va_start(ap, format);
  std::u16string s = ce::vformat(format, ap);
  va_end(ap);
  write_port(s);
}

namespace ce {

void debug_port_enable(bool on) {
  std::lock_guard lk(port_lock());
  g_enabled = on;
}

bool debug_port_enabled() {
  std::lock_guard lk(port_lock());
  return g_enabled;
}

DebugCapture::DebugCapture() {
  std::lock_guard lk(port_lock());
  if (g_captures++ == 0) g_captured.clear();
}

DebugCapture::~DebugCapture() {
  std::lock_guard lk(port_lock());
  --g_captures;
}

std::u16string DebugCapture::text() const {
  std::lock_guard lk(port_lock());
  return g_captured;
}

void DebugCapture::clear() {
  std::lock_guard lk(port_lock());
  g_captured.clear();
}

}  // namespace ce
