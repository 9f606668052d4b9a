// A device program that loads the library named on its command line by
// name, as the device's programs load their locale libraries, and prints
// the library's first text.
#include <ce/module.h>
#include <ce/utf.h>

#include <cstdio>

#include "decklang.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HMODULE module = LoadLibraryW(ce::from_utf8(argv[1]).c_str());
  if (!module) return 1;
  auto get = reinterpret_cast<GetLocaleDataFn>(GetProcAddressW(module, u"GetLocaleData"));
  const WCHAR* const* table = get ? get() : nullptr;
  if (!table || !table[0]) return 3;
  std::printf("%s\n", ce::to_utf8(table[0]).c_str());
  FreeLibrary(module);
  return 0;
}
