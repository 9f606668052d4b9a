// The shell's folder from its program's module file name.
#include "shell/shellpaths.h"

#include <ce/process.h>

std::u16string ShellFilePath(const char16_t* tail) {
  WCHAR module[256] = {};
  const DWORD n = GetModuleFileNameW(nullptr, module, 255);
  std::u16string path(module, n < 256 ? n : 255);
  const size_t slash = path.rfind(u'\\');
  path.resize(slash == std::u16string::npos ? 0 : slash);
  return path + (tail ? tail : u"");
}
