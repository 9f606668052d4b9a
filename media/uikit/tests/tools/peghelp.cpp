// The help viewer as the kit's tests see it: it adds its command line (the
// help text) as a line of "\Windows\peghelp.log" and ends.
#include <string>

#include "ce/files.h"
#include "ce/utf.h"
#include "ce/winuser.h"

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  const std::string line = ce::to_utf8(commandLine ? commandLine : u"") + "\n";
  HANDLE f =
      CreateFileW(u"\\Windows\\peghelp.log", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  SetFilePointer(f, 0, nullptr, FILE_END);
  DWORD done = 0;
  WriteFile(f, line.data(), DWORD(line.size()), &done, nullptr);
  CloseHandle(f);
  return 0;
}
