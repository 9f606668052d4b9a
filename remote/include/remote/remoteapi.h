// The remote API object: one per device link. Every remote call is one
// request frame on the device's USB channel ("USBKSD") answered by one
// reply frame of the same type. Programs hold ovnCRemoteAPI pointers from
// ovnCRemoteAPIFx::Create, count them with Upcount/Downcount and read the
// outcome of the last call through GetLastCallResult/GetLastCallError.
#pragma once

#include <windows.h>

#include <cstdint>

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

  // Device calls (files so far); texts are UTF-16.
  // Find records are the device's 560-byte form.
  virtual DWORD FindFirstFile(const WCHAR* path, void* findData) = 0;
  virtual BOOL FindNextFile(DWORD handle, void* findData) = 0;
  virtual BOOL FindClose(DWORD handle) = 0;
  virtual DWORD GetFileAttributes(const WCHAR* path) = 0;
  virtual DWORD GetFileSize(DWORD handle, DWORD* high) = 0;
  virtual DWORD CreateFile(const WCHAR* path, DWORD access, DWORD share, DWORD disposition,
                           DWORD flags) = 0;
  virtual BOOL ReadFile(DWORD handle, void* buffer, DWORD count, DWORD* read) = 0;
  virtual BOOL WriteFile(DWORD handle, const void* buffer, DWORD count, DWORD* written) = 0;
  virtual BOOL CloseHandle(DWORD handle) = 0;
  virtual DWORD SetFilePointer(DWORD handle, int32_t distance, int32_t* high, DWORD method) = 0;
  virtual BOOL SetEndOfFile(DWORD handle) = 0;
  virtual BOOL CreateDirectory(const WCHAR* path) = 0;
  virtual BOOL DeleteFile(const WCHAR* path) = 0;
  virtual BOOL RemoveDirectory(const WCHAR* path) = 0;
  virtual BOOL CopyFile(const WCHAR* source, const WCHAR* target, BOOL failIfExists) = 0;
  virtual BOOL MoveFile(const WCHAR* source, const WCHAR* target) = 0;
  // Runs an exported function of a device library; the output array comes
  // from new[] and the caller releases it with delete[].
  virtual HRESULT InvokeFunction(const WCHAR* library, const WCHAR* function, DWORD inputSize,
                                 const BYTE* input, DWORD* outputSize, BYTE** output) = 0;

 protected:
  static const unsigned char kPcSide;
  LONG m_lRefCount = 0;
};

class ovnCRemoteAPIFx {
 public:
  // A new object with count 0 and no connection; null when out of memory.
  static ovnCRemoteAPI* Create();
};
