// The device manager of the PC: a process-wide list of the devices plugged
// in by USB (interfaces of the KSD class), kept current from device-change
// notices, listeners told of arrivals and removals, and reference-counted
// device objects that open a remote API connection to their own device.
#pragma once

#include <ce/guid.h>
#include <ce/module.h>
#include <ce/winmsg.h>
#include <windows.h>

#include "remote/remoteapi.h"

// A device path or other text of at most 255 narrow characters.
class ovnCStrWrap {
 public:
  ovnCStrWrap();
  ovnCStrWrap(const ovnCStrWrap& other);
  ovnCStrWrap(const char* text);
  ovnCStrWrap(const WCHAR* text);  // through the ANSI code page
  ~ovnCStrWrap() = default;
  size_t length() const;
  ovnCStrWrap& operator=(const char* text);
  ovnCStrWrap& operator=(const ovnCStrWrap& other);
  // The text, or null when it is empty.
  operator const char*() const;

 private:
  char m_szText[256];
};

class ovnCRlxDevice {
 public:
  ovnCRlxDevice() = default;
  ovnCRlxDevice(const ovnCRlxDevice& other) : m_lRefs(other.m_lRefs) {}
  ovnCRlxDevice& operator=(const ovnCRlxDevice& other) {
    m_lRefs = other.m_lRefs;
    return *this;
  }
  // Texts of the device path (null when empty).
  virtual const char* GetVendorId() const = 0;
  virtual const char* GetProductId() const = 0;
  virtual const char* GetInstance() const = 0;
  virtual const char* GetInterfaceClass() const = 0;
  virtual const char* GetReference() const = 0;
  // "\\?\usb#vid_V&pid_P#I#C\R" and "\\?\usb#vid_V&pid_P#I#C"; empty when
  // any of the five parts is empty.
  virtual ovnCStrWrap GetLongPath() const = 0;
  virtual ovnCStrWrap GetShortPath() const = 0;
  virtual DWORD GetHandle() const = 0;
  virtual bool IsOpen() const = 0;
  // Mode 1 connects by the short path ("USBKSD/..."), mode 0 by the long
  // one ("KSDQUE/..."); the remote API held, null on failure (the status
  // left as the thread's last error).
  virtual ovnCRemoteAPI* Open(int mode) = 0;
  virtual void Close() = 0;
  virtual void Upcount();
  virtual void Downcount();

 protected:
  virtual ~ovnCRlxDevice() = default;
  LONG m_lRefs = 0;
};

class ovnCRlxDeviceListener {
 public:
  virtual void Reserved() {}
  virtual void Upcount() = 0;
  virtual void Downcount() = 0;
  virtual void DeviceArrived(const char* path, const GUID* klass) = 0;
  virtual void DeviceRemoved(const char* path, const GUID* klass) = 0;

 protected:
  virtual ~ovnCRlxDeviceListener() = default;
};

class ovnCRlxDeviceMgr {
 public:
  // Watches the class and lists its present devices; false at any failing
  // step (nothing stays registered).
  virtual bool Start(HMODULE instance, const GUID* klass) = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  // True when an arrival came within the time.
  virtual bool WaitForChange(DWORD ms) = 0;
  virtual bool HasDevices() = 0;
  // The device, counted up for the caller.
  virtual bool FirstDevice(ovnCRlxDevice*& device) = 0;
  virtual bool NextDevice(ovnCRlxDevice*& device) = 0;
  virtual bool FindDevice(const WCHAR* path, ovnCRlxDevice*& device) = 0;
  virtual bool FindDevice(const char* path, ovnCRlxDevice*& device) = 0;
  virtual bool AddListener(ovnCRlxDeviceListener* listener) = 0;
  virtual void RemoveListener(ovnCRlxDeviceListener* listener) = 0;
  // The window of the notices: device-change messages go to the manager's
  // window procedure (the host pumps them: the manager has no loop).
  virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual HWND GetWindow() = 0;
  // Takes the window's posted messages for up to ms and runs each through
  // WindowProc; the number handled.
  virtual int PumpMessages(DWORD ms) = 0;

 protected:
  virtual ~ovnCRlxDeviceMgr() = default;
};

class ovnCRlxDeviceMgrFx {
 public:
  static ovnCRlxDeviceMgr* GetInstance();
};
