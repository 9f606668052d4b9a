// The remote API object: one per device link. Every remote call is one
// request frame on the device's USB channel ("USBKSD") answered by one
// reply frame of the same type. Programs hold ovnCRemoteAPI pointers from
// ovnCRemoteAPIFx::Create, count them with Upcount/Downcount and read the
// outcome of the last call through GetLastCallResult/GetLastCallError.
#pragma once

#include <windows.h>

#include "link/commapi.h"

class ovnCRemoteAPI : public ovnCCommAPI {
 public:
  ovnCRemoteAPI() : ovnCCommAPI(kPcSide) {}
  ~ovnCRemoteAPI() override = default;

  virtual void Upcount() = 0;
  virtual void Downcount() = 0;
  virtual HRESULT Connect(DWORD unused) = 0;
  virtual HRESULT Connect() = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT GetLastCallResult() = 0;
  virtual DWORD GetLastCallError() = 0;

 protected:
  static const unsigned char kPcSide;
  LONG m_lRefCount = 0;
};

class ovnCRemoteAPIFx {
 public:
  // A new object with count 0 and no connection; null when out of memory.
  static ovnCRemoteAPI* Create();
};
