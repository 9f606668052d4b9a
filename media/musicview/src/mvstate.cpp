#include "musicview/mvstate.h"

MvLibraryState& MvState() {
  static MvLibraryState state;
  return state;
}

std::u16string MvText(HINSTANCE resources, UINT id) {
  WCHAR buffer[260] = {};
  const int32_t n = LoadStringW(resources, id, buffer, 260);
  return n > 0 ? std::u16string(buffer, size_t(n)) : std::u16string();
}
