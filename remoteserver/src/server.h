// The device-side server's insides: the link API object that answers the
// PC, its handle tables, the device settings, container files and the
// storage session registry.
#pragma once

#include <ce/cedb.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/commapi.h"
#include "link/sbin.h"

namespace farhand {

constexpr DWORD kAreaSize = 0x20000;

// ---- device settings ----------------------------------------------------------

enum SettingKey {
  kUdsFolder,
  kUdsVolumeName,
  kUdsSchemaName,
  kMapBasePath,
  kMapDetailPath,
  kAppUpdate,
  kAppFolder,
  kAppData,
  kSettingCount
};

class DeviceSettings {
 public:
  DeviceSettings();
  // Defaults, then the keys that "\HDD\App\RlxSettings.ini" gives.
  void Load();
  const WCHAR* Get(SettingKey k) const { return m_Values[k]; }

 private:
  WCHAR m_Values[kSettingCount][MAX_PATH];
};

// ---- container files -------------------------------------------------------------

class ovnCContainerEntry;

class ovnCContainer {
 public:
  // Opens the file (a host path) and reads its table; see IsValid.
  ovnCContainer(const std::string& hostPath, bool littleEndian);
  ~ovnCContainer();
  bool IsValid() const { return m_bValid; }
  DWORD GetCount() const { return m_dwCount; }
  // The first entry whose name matches without regard to case; null if none.
  ovnCContainerEntry* Find(const std::string& name);
  static void Release(ovnCContainerEntry* entry);
  static std::string EntryName(const BYTE* record);

 private:
  DWORD Value(const BYTE* p) const;
  std::string m_Path;
  bool m_bLittle;
  bool m_bValid = false;
  DWORD m_dwCount = 0;
  std::vector<BYTE> m_Table;
  std::FILE* m_pFile = nullptr;
};

class ovnCContainerEntry {
 public:
  ovnCContainerEntry(std::FILE* file, DWORD offset, DWORD size)
      : m_pFile(file), m_dwOffset(offset), m_dwSize(size), m_bOk(file != nullptr) {}
  virtual ~ovnCContainerEntry() = default;
  virtual bool Rewind() { return SeekTo(0); }
  virtual int Close() { return 1; }
  virtual bool SeekTo(DWORD position);
  virtual DWORD Tell() const { return m_dwPosition; }
  virtual DWORD ReadBytes(void* buffer, DWORD count);
  virtual bool AtEnd() const { return m_dwPosition >= m_dwSize; }
  virtual DWORD EntrySize() const { return m_dwSize; }
  virtual bool IsOk() const { return m_bOk; }

 private:
  std::FILE* m_pFile;
  DWORD m_dwOffset;
  DWORD m_dwSize;
  DWORD m_dwPosition = 0;
  bool m_bOk;
};

}  // namespace farhand

// ---- open files -------------------------------------------------------------------

class ovnCRemoteFile {
 public:
  virtual ~ovnCRemoteFile() = default;
  LONG AddRef() { return m_lRefs++; }
  LONG Release() {
    LONG before = m_lRefs--;
    if (before == 1) delete this;
    return before;
  }
  virtual BOOL Read(void* buffer, DWORD count, DWORD* read) = 0;
  virtual BOOL Write(const void* buffer, DWORD count, DWORD* written) = 0;
  virtual DWORD Seek(LONG distance, LONG* high, DWORD method) = 0;
  virtual DWORD GetSize(DWORD* high) = 0;
  virtual BOOL GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write) = 0;
  virtual BOOL SetTimes(const FILETIME* creation, const FILETIME* access,
                        const FILETIME* write) = 0;
  virtual BOOL SetEnd() { return SetLastError(ERROR_INVALID_HANDLE), FALSE; }

 private:
  LONG m_lRefs = 0;
};

class ovnCRemoteDiskFile : public ovnCRemoteFile {
 public:
  explicit ovnCRemoteDiskFile(HANDLE h) : m_hFile(h) {}
  ~ovnCRemoteDiskFile() override { ::CloseHandle(m_hFile); }
  BOOL Read(void* buffer, DWORD count, DWORD* read) override;
  BOOL Write(const void* buffer, DWORD count, DWORD* written) override;
  DWORD Seek(LONG distance, LONG* high, DWORD method) override;
  DWORD GetSize(DWORD* high) override;
  BOOL GetTimes(FILETIME* creation, FILETIME* access, FILETIME* write) override;
  BOOL SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write) override;
  BOOL SetEnd() override;

 private:
  HANDLE m_hFile;
};

class ovnCRemoteEntryFile : public ovnCRemoteFile {
 public:
  ovnCRemoteEntryFile(std::unique_ptr<farhand::ovnCContainer> container,
                      farhand::ovnCContainerEntry* entry)
      : m_pContainer(std::move(container)), m_pEntry(entry) {}
  ~ovnCRemoteEntryFile() override;
  BOOL Read(void* buffer, DWORD count, DWORD* read) override;
  BOOL Write(const void*, DWORD, DWORD* written) override;
  DWORD Seek(LONG distance, LONG* high, DWORD method) override;
  DWORD GetSize(DWORD* high) override;
  BOOL GetTimes(FILETIME*, FILETIME*, FILETIME*) override;
  BOOL SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) override;

 private:
  std::unique_ptr<farhand::ovnCContainer> m_pContainer;
  farhand::ovnCContainerEntry* m_pEntry;
};

// Values the PC holds for device objects are 32-bit ids, never addresses.
template <class T>
class ovnCIdTable {
 public:
  DWORD Add(T value) {
    DWORD id = m_dwNext++;
    if (m_dwNext == 0xFFFFFFFFu) m_dwNext = 1;
    m_Map[id] = value;
    return id;
  }
  T* Find(DWORD id) {
    auto it = m_Map.find(id);
    return it == m_Map.end() ? nullptr : &it->second;
  }
  bool Remove(DWORD id, T* out = nullptr) {
    auto it = m_Map.find(id);
    if (it == m_Map.end()) return false;
    if (out) *out = it->second;
    m_Map.erase(it);
    return true;
  }
  std::map<DWORD, T>& Items() { return m_Map; }

 private:
  std::map<DWORD, T> m_Map;
  DWORD m_dwNext = 1;
};

// ---- the server -----------------------------------------------------------------

class ovnCRemoteServer : public ovnCCommAPI {
 public:
  ovnCRemoteServer();
  ~ovnCRemoteServer() override;

  void OnReceive(const ovnCMessage* m) override;
  void OnDisconnect() override { OnStateEvent(); }
  void OnStateEvent() override;
  bool ProcessMessage(unsigned char, unsigned char type, const void* data, DWORD length,
                      ovnCBuffer& reply) override;

  const farhand::DeviceSettings& Settings() const { return m_Settings; }

 protected:
  HRESULT Lock();
  void Unlock();
  void Send(LONG format, unsigned char type, DWORD sender, const void* text, DWORD textLength);
  // The reply to a request the device password holds back.
  void SendRefusal(unsigned char type, DWORD sender);

 private:
  // Handlers of the device requests that need the tables.
  void OpenFile(const WCHAR* path, const DWORD* fields, ovnCBuffer& reply);
  void FindRequest(unsigned char type, const BYTE* data, DWORD length, ovnCBuffer& reply);
  void ProcessRequest(const BYTE* data, DWORD length, ovnCBuffer& reply);
  void RegistryRequest(unsigned char type, const BYTE* data, DWORD length, ovnCBuffer& reply);
  void PseudoKeyQuery(const WCHAR* name, DWORD capacity, ovnCBuffer& reply);
  HKEY KeyOf(DWORD value);

  HANDLE m_hLock = nullptr;
  DWORD m_dwLockOwner = 0;
  // The link gave the device password in an attribute sentence; while a
  // password is set, no request of a link without it is handled. Taken
  // back by a wrong one and when the link goes.
  std::atomic<bool> m_bPasswordGiven{false};
  ovnCIdTable<HANDLE> m_Finds;
  farhand::DeviceSettings m_Settings;
  ovnCIdTable<ovnCRemoteFile*> m_Files;
  WCHAR m_szScratch[MAX_PATH] = {};
  ovnCIdTable<HANDLE> m_Processes;
};

// The storage session registry: what the PC mounted and opened.
struct ovnSSessionRegistry {
  // Every volume the PC mounted, with its mount count: all are flushed and
  // unmounted when the link goes.
  struct Mounted {
    CEGUID guid;
    DWORD count;
  };
  std::vector<Mounted> mounts;
  struct Held {
    HANDLE handle;
    int kind;  // 1 session, database, enumeration or stream; 2 extractor
  };
  ovnCIdTable<Held> handles;
  std::mutex lock;
  DWORD transaction = 0xFFFFFFFFu;
};

class ovnCRemoteUdaServer : public ovnCRemoteServer {
 public:
  ovnCRemoteUdaServer() = default;
  ~ovnCRemoteUdaServer() override;
  void OnStateEvent() override;
  bool ProcessMessage(unsigned char, unsigned char type, const void* data, DWORD length,
                      ovnCBuffer& reply) override;

 private:
  ovnSSessionRegistry m_Sessions;
};

namespace farhand {
// The storage session dispatcher: 0 with a new reply block (delete[]),
// 0x80004005 for a request it cannot take.
HRESULT DispatchSession(ovnSSessionRegistry& registry, DWORD length, const BYTE* data,
                        DWORD* replySize, BYTE** reply);
void CleanupSessions(ovnSSessionRegistry& registry);
// The answer sentence to a text sentence from the PC. *checked (when
// given) is set when the sentence asked to check a password: *given then
// says whether it was the device password.
std::string AnswerSentence(const char* text, DWORD length, bool* checked = nullptr,
                           bool* given = nullptr);
// The reply status of a request refused because the link never gave the
// device password (0 is a reply, 1 one too large).
constexpr unsigned char kRefusedStatus = 3;
// Wrong passwords in a row that are checked at once; from the next on,
// each wrong one makes the next check wait, doubling from the first wait
// up to the longest. Kept across links; a right one or a restart
// (ForgetPasswordTries, as the server does when made) starts again.
constexpr uint32_t kFreePasswordTries = 10;
constexpr uint64_t kFirstPasswordWaitMs = 1000;
constexpr uint64_t kLongestPasswordWaitMs = 60000;
// The wait before the next check after `wrong` wrong passwords in a row.
uint64_t PasswordWaitMs(uint32_t wrong);
void ForgetPasswordTries();
}  // namespace farhand
