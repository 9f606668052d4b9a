// The remote API object's insides: the one call path every remote call
// takes, and the reply matching on the link's receive thread.
#pragma once

#include <atomic>
#include <vector>

#include "link/sbin.h"
#include "remote/remoteapi.h"

class ovnCRUdaArgumentList;

namespace farhand {
constexpr DWORD kReplyWaitMs = 2000;
constexpr DWORD kAnySize = 0xFFFFFFFFu;
constexpr BYTE kReadRequest = 28;
// File data crosses in frames of at most this many bytes.
constexpr DWORD kTransferChunk = 61440;
constexpr DWORD kFindDataSize = 560;
// The state of a link awaiting the device's attribute sentence.
constexpr BYTE kWaitAttributes = 120;
// The reply status of a request the device refused: this link never gave
// the device password.
constexpr unsigned char kRefusedStatus = 3;

// Texts cross as UTF-16 units and their terminator.
inline void PutText(ovnCBuffer& b, const WCHAR* text) {
  for (const WCHAR* p = text; p && *p; ++p) b << static_cast<unsigned short>(*p);
  b << static_cast<unsigned short>(0);
}

inline DWORD TextBytes(const WCHAR* text) {
  DWORD n = 0;
  while (text && text[n]) ++n;
  return 2 * (n + 1);
}

// The next n bytes of a reply into dst (skipped when dst is null); false
// and nothing taken when fewer remain.
bool TakeBytes(ovnCBuffer& reply, void* dst, DWORD n);
// The next n bytes as UTF-16 units into at most `capacity` units of dst.
bool TakeText(ovnCBuffer& reply, WCHAR* dst, DWORD capacity, DWORD n);
}  // namespace farhand

class ovnCRemoteApiImpl : public ovnCRemoteAPI {
 public:
  ovnCRemoteApiImpl();
  ~ovnCRemoteApiImpl() override;

  void OnReceive(const ovnCMessage* m) override;
  void OnSend(const ovnCMessage* m) override {
    if (!TakeAttributes(m)) ovnCCommAPI::OnSend(m);
  }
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
  BOOL GetFileTime(DWORD handle, FILETIME* creation, FILETIME* access, FILETIME* write) override;
  DWORD GetSpecialFolderPath(DWORD folder, DWORD capacity, WCHAR* buffer) override;
  DWORD GetDeviceCaps(DWORD index) override;
  BOOL GetStoreInformation(void* info) override;
  void GetSystemInfo(void* info) override;
  DWORD GetSystemMetrics(DWORD index) override;
  BOOL GetSystemPowerStatusEx(void* status, BOOL update) override;
  DWORD GetTempPath(DWORD capacity, WCHAR* buffer) override;
  BOOL GetVersionEx(void* info) override;
  void GlobalMemoryStatus(void* status) override;
  BOOL SetFileAttributes(const WCHAR* path, DWORD attributes) override;
  BOOL SetFileTime(DWORD handle, const FILETIME* creation, const FILETIME* access,
                   const FILETIME* write) override;
  BOOL CreateProcess(const WCHAR* application, const WCHAR* commandLine, DWORD flags,
                     void* unused) override;
  LONG RegCloseKey(DWORD key) override;
  LONG RegCreateKeyEx(DWORD key, const WCHAR* subkey, const WCHAR* keyClass, DWORD* newKey,
                      DWORD* disposition) override;
  LONG RegDeleteKey(DWORD key, const WCHAR* subkey) override;
  LONG RegDeleteValue(DWORD key, const WCHAR* name) override;
  LONG RegEnumKeyEx(DWORD key, DWORD index, WCHAR* name, DWORD* nameCapacity, WCHAR* keyClass,
                    DWORD* classCapacity) override;
  LONG RegEnumValue(DWORD key, DWORD index, WCHAR* name, DWORD* nameCapacity, DWORD* type,
                    BYTE* data, DWORD* dataCapacity) override;
  LONG RegOpenKeyEx(DWORD key, const WCHAR* subkey, DWORD* opened) override;
  LONG RegQueryInfoKey(DWORD key, WCHAR* keyClass, DWORD* classCapacity, DWORD* subkeys,
                       DWORD* longestSubkey, DWORD* longestClass, DWORD* values,
                       DWORD* longestValueName, DWORD* longestValueData) override;
  LONG RegQueryValueEx(DWORD key, const WCHAR* name, DWORD* type, BYTE* data,
                       DWORD* dataCapacity) override;
  LONG RegSetValueEx(DWORD key, const WCHAR* name, DWORD type, const BYTE* data,
                     DWORD size) override;

  BOOL GetDeviceTime(uint64_t* time) override;
  BOOL SetDeviceTime(const uint64_t* time) override;
  BOOL GetTimeZoneInformation(void* info) override;
  BOOL SetTimeZoneInformation(const void* info) override;
  BOOL GetDiskFreeSpaceEx(const WCHAR* path, uint64_t* freeToCaller, uint64_t* total,
                          uint64_t* totalFree) override;

  BOOL UdaDeleteRecord(DWORD db, CEOID oid) override;
  BOOL UdaBeginTransaction(DWORD session, LONG level) override;
  BOOL UdaEndTransaction(DWORD session, LONG commit) override;
  BOOL UdaGetDatabaseProps(DWORD db, WORD* count, CEPROPID* ids, CEPROPSPEC* specs) override;
  BOOL UdaGetDbInformation(DWORD db, BY_HANDLE_DB_INFORMATION* info) override;
  BOOL UdaMount(CEGUID* guid, const WCHAR* path, CEVOLUMEOPTIONS* options, DWORD flags) override;
  BOOL UdaUnmount(CEGUID* guid) override;
  BOOL UdaFlush(CEGUID* guid) override;
  DWORD UdaCreateSession(CEGUID* guid) override;
  BOOL UdaCloseHandle(DWORD handle) override;
  DWORD UdaFindFirstDatabase(CEGUID* guid, DWORD type) override;
  CEOID UdaFindNextDatabase(DWORD find, CEGUID* guid) override;
  BOOL UdaOidGetInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info) override;
  CEOID UdaCreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, DWORD count,
                          CEPROPSPEC* specs) override;
  DWORD UdaOpenDatabase(DWORD session, CEGUID* guid, CEOID* oid, const WCHAR* name,
                        SORTORDERSPECEX* sort, DWORD flags) override;
  CEOID UdaWriteRecordProps(DWORD db, CEOID oid, WORD count, CEPROPVAL* values) override;
  CEOID UdaReadRecord(DWORD db, DWORD flags, WORD* count, CEPROPID* ids, BYTE** buffer,
                      DWORD* size) override;
  CEOID UdaSeekDatabase(DWORD db, DWORD type, DWORD_PTR value, WORD count, DWORD* index) override;
  BOOL UdaLoadFile(const WCHAR* path, DWORD share, BYTE* buffer, DWORD* size) override;
  BOOL UdaActivateStorageEx(const WCHAR* library, const WCHAR** params, const WCHAR** names,
                            DWORD count) override;
  BOOL UdaRemoveChildren(DWORD handle, DWORD unsent, const WCHAR* name, DWORD value) override;
  BOOL UdaGetProviderCaps(DWORD handle, DWORD* caps) override;
  BOOL UdaSetDependentDatabase(const WCHAR* name, const WCHAR* parent) override;
  DWORD UdaOpenStream(DWORD db, DWORD prop, DWORD mode) override;
  BOOL UdaStreamRead(DWORD stream, BYTE* buffer, DWORD size, DWORD* count) override;
  BOOL UdaStreamWrite(DWORD stream, const BYTE* buffer, DWORD size, DWORD* written) override;
  BOOL UdaStreamSetSize(DWORD stream, DWORD size) override;
  BOOL UdaStreamSeek(DWORD stream, DWORD offset, DWORD origin, DWORD* position) override;
  BOOL UdaStreamSaveChanges(DWORD stream) override;
  DWORD UdaCreateExtractor(DWORD handle, CEGUID* guid, DWORD db, const LONG* ids, LONG count,
                           LONG mode) override;
  DWORD UdaExtractorFetch(DWORD extractor, BYTE* buffer, DWORD size, DWORD* records) override;
  DWORD UdaExtractorUpdate(DWORD extractor, const BYTE* buffer, DWORD size, LONG records) override;
  DWORD UdaExtractorReset(DWORD extractor) override;
  BOOL UdaCloseExtractor(DWORD extractor) override;
  BOOL UdaDeleteDatabase(CEGUID* guid, CEOID oid) override;
  BOOL UdaSetDatabaseInfo(CEGUID* guid, CEOID oid, CEDBASEINFOEX* info) override;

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
  // Gives the device password of the PC program's setting (see
  // remoteapi.h) in the attribute sentence, once per link, before a call.
  void GivePassword();
  // The device's attribute sentence while one is awaited (a direct link
  // hands the device's texts in as this side's own); false for any other.
  bool TakeAttributes(const ovnCMessage* m);
  // A call whose reply is u32 result, u32 error; ok when result != failure.
  DWORD ResultErrorCall(BYTE request, ovnCBuffer& in, DWORD failure);
  BOOL PathCall(BYTE request, const WCHAR* path);
  DWORD FindCall(BYTE request, ovnCBuffer& in, void* findData, DWORD failure);
  // A storage request; true with the reply's items, else the thread's last
  // error is set and the reply is empty.
  bool StorageCall(BYTE frame, const ovnCRUdaArgumentList& args, std::vector<BYTE>& reply);
  DWORD SimpleStorageCall(BYTE frame, ovnCRUdaArgumentList& args, DWORD failure);
  DWORD ValueCall(BYTE request, DWORD index);
  BOOL StructCall(BYTE request, ovnCBuffer& in, void* info, DWORD size);
  // Registry calls return the device's code; a failed exchange returns the
  // call's failure value, which also becomes the last call error.
  LONG RegistryCall(BYTE request, ovnCBuffer& in, ovnCBuffer& out, DWORD limit, LONG failure);
  LONG RegistryResult(LONG code);
  LONG RegNameCall(BYTE request, DWORD key, const WCHAR* name);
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
  // The device answered this link's attribute sentence (the answer's mask).
  std::atomic<bool> m_bPasswordAnswered{false};
  WORD m_wAttributes = 0;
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
