// The remote API object: one per device link. Every remote call is one
// request frame on the device's USB channel ("USBKSD") answered by one
// reply frame of the same type. Programs hold ovnCRemoteAPI pointers from
// ovnCRemoteAPIFx::Create, count them with Upcount/Downcount and read the
// outcome of the last call through GetLastCallResult/GetLastCallError.
// A device with a password set refuses every call (ERROR_ACCESS_DENIED)
// of a link that has not given it: the PC program's setting
// PC_DEVICE_PASSWORD (the password's text, in the environment, never on a
// command line) is given in the attribute sentence before the first call
// of each link, and again after a refusal. It is never logged.
#pragma once

#include <ce/cedb.h>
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

  // Device calls; texts are UTF-16. Platform structures cross in the
  // device's memory layout: find record 560 bytes, store information 8,
  // system information 36, power status 24, version information 276,
  // memory status 32, time zone information 172.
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
  virtual BOOL GetFileTime(DWORD handle, FILETIME* creation, FILETIME* access, FILETIME* write) = 0;
  // Characters with the terminator, 0 on failure.
  virtual DWORD GetSpecialFolderPath(DWORD folder, DWORD capacity, WCHAR* buffer) = 0;
  virtual DWORD GetDeviceCaps(DWORD index) = 0;
  virtual BOOL GetStoreInformation(void* info) = 0;
  virtual void GetSystemInfo(void* info) = 0;
  virtual DWORD GetSystemMetrics(DWORD index) = 0;
  virtual BOOL GetSystemPowerStatusEx(void* status, BOOL update) = 0;
  virtual DWORD GetTempPath(DWORD capacity, WCHAR* buffer) = 0;
  virtual BOOL GetVersionEx(void* info) = 0;
  virtual void GlobalMemoryStatus(void* status) = 0;
  virtual BOOL SetFileAttributes(const WCHAR* path, DWORD attributes) = 0;
  virtual BOOL SetFileTime(DWORD handle, const FILETIME* creation, const FILETIME* access,
                           const FILETIME* write) = 0;
  // The process information is not handed on; `unused` is not read.
  virtual BOOL CreateProcess(const WCHAR* application, const WCHAR* commandLine, DWORD flags,
                             void* unused) = 0;
  // Runs an exported function of a device library; the output array comes
  // from new[] and the caller releases it with delete[].
  virtual HRESULT InvokeFunction(const WCHAR* library, const WCHAR* function, DWORD inputSize,
                                 const BYTE* input, DWORD* outputSize, BYTE** output) = 0;

  // Registry: keys are the device's 32-bit key values; each returns the
  // device's code (0 = success).
  virtual LONG RegCloseKey(DWORD key) = 0;
  virtual LONG RegCreateKeyEx(DWORD key, const WCHAR* subkey, const WCHAR* keyClass, DWORD* newKey,
                              DWORD* disposition) = 0;
  virtual LONG RegDeleteKey(DWORD key, const WCHAR* subkey) = 0;
  virtual LONG RegDeleteValue(DWORD key, const WCHAR* name) = 0;
  virtual LONG RegEnumKeyEx(DWORD key, DWORD index, WCHAR* name, DWORD* nameCapacity,
                            WCHAR* keyClass, DWORD* classCapacity) = 0;
  virtual LONG RegEnumValue(DWORD key, DWORD index, WCHAR* name, DWORD* nameCapacity, DWORD* type,
                            BYTE* data, DWORD* dataCapacity) = 0;
  virtual LONG RegOpenKeyEx(DWORD key, const WCHAR* subkey, DWORD* opened) = 0;
  virtual LONG RegQueryInfoKey(DWORD key, WCHAR* keyClass, DWORD* classCapacity, DWORD* subkeys,
                               DWORD* longestSubkey, DWORD* longestClass, DWORD* values,
                               DWORD* longestValueName, DWORD* longestValueData) = 0;
  virtual LONG RegQueryValueEx(DWORD key, const WCHAR* name, DWORD* type, BYTE* data,
                               DWORD* dataCapacity) = 0;
  virtual LONG RegSetValueEx(DWORD key, const WCHAR* name, DWORD type, const BYTE* data,
                             DWORD size) = 0;

  // Device time in seconds since 1970-01-01.
  virtual BOOL GetDeviceTime(uint64_t* time) = 0;
  virtual BOOL SetDeviceTime(const uint64_t* time) = 0;
  virtual BOOL GetTimeZoneInformation(void* info) = 0;
  virtual BOOL SetTimeZoneInformation(const void* info) = 0;
  virtual BOOL GetDiskFreeSpaceEx(const WCHAR* path, uint64_t* freeToCaller, uint64_t* total,
                                  uint64_t* totalFree) = 0;

  // Storage calls: the device's storage access library. Handles are the
  // device's 32-bit ids; failures go to the thread's last error.
  virtual BOOL UdaDeleteRecord(DWORD db, CEOID oid) = 0;
  virtual BOOL UdaBeginTransaction(DWORD session, LONG level) = 0;
  virtual BOOL UdaEndTransaction(DWORD session, LONG commit) = 0;
  virtual BOOL UdaGetDatabaseProps(DWORD db, WORD* count, CEPROPID* ids, CEPROPSPEC* specs) = 0;
  virtual BOOL UdaGetDbInformation(DWORD db, BY_HANDLE_DB_INFORMATION* info) = 0;
  virtual BOOL UdaMount(CEGUID* guid, const WCHAR* path, CEVOLUMEOPTIONS* options, DWORD flags) = 0;
  virtual BOOL UdaUnmount(CEGUID* guid) = 0;
  virtual BOOL UdaFlush(CEGUID* guid) = 0;
  virtual DWORD UdaCreateSession(CEGUID* guid) = 0;
  virtual BOOL UdaCloseHandle(DWORD handle) = 0;
  virtual DWORD UdaFindFirstDatabase(CEGUID* guid, DWORD type) = 0;
  virtual CEOID UdaFindNextDatabase(DWORD find, CEGUID* guid) = 0;
  virtual BOOL UdaOidGetInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info) = 0;
  virtual CEOID UdaCreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, DWORD count,
                                  CEPROPSPEC* specs) = 0;
  virtual DWORD UdaOpenDatabase(DWORD session, CEGUID* guid, CEOID* oid, const WCHAR* name,
                                SORTORDERSPECEX* sort, DWORD flags) = 0;
  virtual CEOID UdaWriteRecordProps(DWORD db, CEOID oid, WORD count, CEPROPVAL* values) = 0;
  // With *buffer null a buffer from LocalAlloc (released with LocalFree)
  // receives the values.
  virtual CEOID UdaReadRecord(DWORD db, DWORD flags, WORD* count, CEPROPID* ids, BYTE** buffer,
                              DWORD* size) = 0;
  virtual CEOID UdaSeekDatabase(DWORD db, DWORD type, DWORD_PTR value, WORD count,
                                DWORD* index) = 0;
  virtual BOOL UdaLoadFile(const WCHAR* path, DWORD share, BYTE* buffer, DWORD* size) = 0;
  virtual BOOL UdaActivateStorageEx(const WCHAR* library, const WCHAR** params, const WCHAR** names,
                                    DWORD count) = 0;
  virtual BOOL UdaRemoveChildren(DWORD handle, DWORD unsent, const WCHAR* name, DWORD value) = 0;
  virtual BOOL UdaGetProviderCaps(DWORD handle, DWORD* caps) = 0;
  virtual BOOL UdaSetDependentDatabase(const WCHAR* name, const WCHAR* parent) = 0;
  virtual DWORD UdaOpenStream(DWORD db, DWORD prop, DWORD mode) = 0;
  virtual BOOL UdaStreamRead(DWORD stream, BYTE* buffer, DWORD size, DWORD* count) = 0;
  virtual BOOL UdaStreamWrite(DWORD stream, const BYTE* buffer, DWORD size, DWORD* written) = 0;
  virtual BOOL UdaStreamSetSize(DWORD stream, DWORD size) = 0;
  virtual BOOL UdaStreamSeek(DWORD stream, DWORD offset, DWORD origin, DWORD* position) = 0;
  virtual BOOL UdaStreamSaveChanges(DWORD stream) = 0;
  virtual DWORD UdaCreateExtractor(DWORD handle, CEGUID* guid, DWORD db, const LONG* ids,
                                   LONG count, LONG mode) = 0;
  virtual DWORD UdaExtractorFetch(DWORD extractor, BYTE* buffer, DWORD size, DWORD* records) = 0;
  virtual DWORD UdaExtractorUpdate(DWORD extractor, const BYTE* buffer, DWORD size,
                                   LONG records) = 0;
  virtual DWORD UdaExtractorReset(DWORD extractor) = 0;
  virtual BOOL UdaCloseExtractor(DWORD extractor) = 0;
  virtual BOOL UdaDeleteDatabase(CEGUID* guid, CEOID oid) = 0;
  virtual BOOL UdaSetDatabaseInfo(CEGUID* guid, CEOID oid, CEDBASEINFOEX* info) = 0;

 protected:
  static const unsigned char kPcSide;
  LONG m_lRefCount = 0;
};

class ovnCRemoteAPIFx {
 public:
  // A new object with count 0 and no connection; null when out of memory.
  static ovnCRemoteAPI* Create();
};
