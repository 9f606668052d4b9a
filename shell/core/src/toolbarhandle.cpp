#include "shell/toolbarhandle.h"

#include <ce/deviceio.h>
#include <ce/toolbar_shell.h>

bool CToolbarHandle::Open() {
  Close();
  HANDLE h = CreateFileW(kDevice, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || !h) return false;
  handle_ = h;
  return true;
}

bool CToolbarHandle::Register() {
  Close();
  HANDLE service = RegisterService(u"SHL", 0, kLibrary, 0);
  if (!service || service == INVALID_HANDLE_VALUE) return false;
  CloseHandle(service);
  return Open();
}

void CToolbarHandle::Close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

bool CToolbarHandle::SetLinkMode(uint32_t mode, uint32_t* inForce) {
  if (!handle_) return false;
  uint32_t out = 0;
  DWORD n = 0;
  if (!DeviceIoControl(handle_, ce::toolbar::kSetLinkMode, &mode, sizeof mode, &out, sizeof out, &n,
                       nullptr))
    return false;
  if (inForce) *inForce = out;
  return true;
}
