#include "photoview/navlink.h"

const void* PvNavAnswer(PvNavLink* link, WPARAM sender, LPARAM copyData, ULONG_PTR code,
                        DWORD bytes) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(copyData);
  if (!link || !data || !data->lpData) return nullptr;
  HWND from = reinterpret_cast<HWND>(sender);
  if (!from || from != link->NavigationWindow()) return nullptr;
  if (data->dwData != code || data->cbData != bytes) return nullptr;
  return data->lpData;
}
