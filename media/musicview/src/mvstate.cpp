/*
 * Hands out one shared state object and forwards window listing and navigation calls to the nav
 * link stored in it. While that link is null, the calls do nothing and answer 0 or null.
 */
#include "musicview/mvstate.h"

MvLibraryState& MvState() {
  static MvLibraryState state;
  return state;
}

// LoadStringW cuts the text to 259 characters to fit the buffer; a string that isn't found comes
// back empty.
std::u16string MvText(HINSTANCE resources, UINT id) {
  WCHAR buffer[260] = {};
  const int32_t n = LoadStringW(resources, id, buffer, 260);
  return n > 0 ? std::u16string(buffer, size_t(n)) : std::u16string();
}

void MvListWindow(HWND window) {
  if (TuneshelfNavLink* link = MvState().navLink; link && window) link->AddWindow(window);
}
void MvUnlistWindow(HWND window) {
  if (TuneshelfNavLink* link = MvState().navLink; link && window) link->RemoveWindow(window);
}
int32_t MvNavRequest(HWND window, int32_t code, int32_t id, const WCHAR* path) {
  TuneshelfNavLink* link = MvState().navLink;
  return link ? link->Request(window, code, id, path) : 0;
}
void MvSetCurrentWindow(HWND window) {
  if (TuneshelfNavLink* link = MvState().navLink) link->SetCurrentWindow(window);
}
PlayerNavLink* MvPlayerLink() {
  TuneshelfNavLink* link = MvState().navLink;
  return link ? link->PlayerLink() : nullptr;
}
