// The remote API object's insides: the one call path every remote call
// takes, and the reply matching on the link's receive thread.
#pragma once

#include "link/sbin.h"
#include "remote/remoteapi.h"

namespace farhand {
constexpr DWORD kReplyWaitMs = 2000;
constexpr DWORD kAnySize = 0xFFFFFFFFu;
constexpr BYTE kReadRequest = 28;
// File data crosses in frames of at most this many bytes.
constexpr DWORD kTransferChunk = 61440;
constexpr DWORD kFindDataSize = 560;
}  // namespace farhand

class ovnCRemoteApiImpl : public ovnCRemoteAPI {
 public:
  ovnCRemoteApiImpl();
  ~ovnCRemoteApiImpl() override;

  void OnReceive(const ovnCMessage* m) override;
  void OnSend(const ovnCMessage* m) override { ovnCCommAPI::OnSend(m); }
  void OnConnect() override {}
  void OnDisconnect() override;
  void OnReconnect() override;
  void OnStateEvent() override {}

  void Upcount() override;
  void Downcount() override;
  HRESULT Connect(DWORD unused) override;
  HRESULT Connect() override;
  HRESULT Disconnect() override;
  HRESULT GetLastCallResult() override { return m_hrLastResult; }
  DWORD GetLastCallError() override { return m_dwLastError; }

  DWORD FindFirstFile(const WCHAR* path, void* findData) override;
  BOOL FindNextFile(DWORD handle, void* findData) override;
  BOOL FindClose(DWORD handle) override;
  DWORD GetFileAttributes(const WCHAR* path) override;
  DWORD GetFileSize(DWORD handle, DWORD* high) override;
  DWORD SetFilePointer(DWORD handle, int32_t distance, int32_t* high, DWORD method) override;
  BOOL SetEndOfFile(DWORD handle) override;
  BOOL CreateDirectory(const WCHAR* path) override;
  BOOL RemoveDirectory(const WCHAR* path) override;
  BOOL CopyFile(const WCHAR* source, const WCHAR* target, BOOL failIfExists) override;
  DWORD CreateFile(const WCHAR* path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags) override;
  BOOL ReadFile(DWORD handle, void* buffer, DWORD count, DWORD* read) override;
  BOOL WriteFile(DWORD handle, const void* buffer, DWORD count, DWORD* written) override;
  BOOL CloseHandle(DWORD handle) override;
  BOOL DeleteFile(const WCHAR* path) override;
  BOOL MoveFile(const WCHAR* source, const WCHAR* target) override;
  HRESULT InvokeFunction(const WCHAR* library, const WCHAR* function, DWORD inputSize,
                         const BYTE* input, DWORD* outputSize, BYTE** output) override;

  // One request and its reply; false with the failure in the result fields.
  bool CallRemote(unsigned char request, ovnCBuffer* in, ovnCBuffer* out, const DWORD* limit);
  int DumpMessage(const ovnCMessage* m);

  // The API mutex, held by each remote call around its use of CallRemote.
  void Lock();
  void Unlock();

 protected:
  HRESULT SetError(HRESULT h, DWORD code) {
    m_dwLastError = code;
    return m_hrLastResult = h;
  }
  void DrainLateReplies();
  // A call whose reply is u32 result, u32 error; ok when result != failure.
  DWORD ResultErrorCall(BYTE request, ovnCBuffer& in, DWORD failure);
  BOOL PathCall(BYTE request, const WCHAR* path);
  DWORD FindCall(BYTE request, ovnCBuffer& in, void* findData, DWORD failure);
  BOOL ReadFrame(DWORD handle, BYTE* buffer, DWORD size, DWORD* read);
  BOOL WriteFrame(DWORD handle, const BYTE* buffer, DWORD size, DWORD* written);
  void SetResult(DWORD ok) { m_hrLastResult = ok ? S_OK : E_FAIL; }
  void SetResult(DWORD ok, DWORD code) {
    SetResult(ok);
    m_dwLastError = code;
  }

 private:
  DWORD m_dwExpectedType = 0;
  unsigned char m_bExtraAttempts = 0;
  ovnCSBINMessage m_Reply;
  DWORD m_dwReplyError = 0;
  HRESULT m_hrLastResult = S_OK;
  DWORD m_dwLastError = 0;
  HANDLE m_hMutex = nullptr;
  DWORD m_dwMutexOwner = 0;
};

// Holds the API mutex for one call.
class ovnCRemoteLock {
 public:
  explicit ovnCRemoteLock(ovnCRemoteApiImpl& api) : m_rApi(api) { api.Lock(); }
  ~ovnCRemoteLock() { m_rApi.Unlock(); }
  ovnCRemoteLock(const ovnCRemoteLock&) = delete;
  ovnCRemoteLock& operator=(const ovnCRemoteLock&) = delete;

 private:
  ovnCRemoteApiImpl& m_rApi;
};
