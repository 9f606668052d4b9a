// The shell's handle of the toolbar driver "SHL0:": registered from its
// library and opened at start, else opened alone; every request is one
// device control call on the handle, and none is sent while it is null.
// Opened on the main thread before the workers start; read from any thread.
#pragma once

#include <cstdint>

#include <ce/kernel.h>

class CToolbarHandle {
 public:
  static constexpr const char16_t* kDevice = u"SHL0:";
  static constexpr const char16_t* kLibrary = u"Quickbar.dll";

  CToolbarHandle() = default;
  ~CToolbarHandle() { Close(); }
  CToolbarHandle(const CToolbarHandle&) = delete;
  CToolbarHandle& operator=(const CToolbarHandle&) = delete;

  // Closes a previous handle and opens the device with no access rights;
  // true when the handle is valid, else it stays null.
  bool Open();
  // Closes a previous handle, registers the driver service "SHL" from its
  // library and on success opens the device; false leaves the handle null.
  bool Register();
  void Close();
  // The open handle, or null.
  HANDLE Handle() const { return handle_; }

  // The link mode request (0x12000030); `inForce` gets the driver's
  // 4-byte answer. False without a handle or when the driver refuses.
  bool SetLinkMode(uint32_t mode, uint32_t* inForce = nullptr);

 private:
  HANDLE handle_ = nullptr;
};
