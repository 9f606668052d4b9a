// Requests to the device's USB function driver when the device is reached
// as a USB queue: reference-counted request objects with their message
// form, the channel that writes them and matches the device's replies,
// and the remote file and process commands carried by execute requests.
//
// Message (32-bit little-endian numbers): code, payload length L, then L
// bytes of records, each a tag, a data length N and N bytes. Every request
// starts with the id record; every reply carries the id record of the
// request it answers.
#pragma once

#include <ce/bytes.h>
#include <ce/guid.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace linkwire::upp {
constexpr DWORD kCodeInstall = 0x40000001;
constexpr DWORD kCodeExecute = 0x40000002;
constexpr DWORD kCodeOpen = 0x40000003;

constexpr DWORD kTagRequestId = 0x90100001;
constexpr DWORD kTagReplyId = 0xB0100001;
constexpr DWORD kTagInterfaceId = 0x40000015;
constexpr DWORD kTagExtensionHandle = 0x40000010;
constexpr DWORD kTagBlob = 0x10000012;
constexpr DWORD kTagReplyHandle = 0x60000010;
constexpr DWORD kTagStatus = 0x60000013;
constexpr DWORD kTagValues = 0x60000014;
constexpr DWORD kTagReplyData = 0x30000012;

constexpr DWORD kMessageMax = 65536;
constexpr DWORD kHeadSize = 8;

// Calls f(tag, data, length) for every whole record of a message of n
// bytes, stopping at the end of its stated payload or of the bytes, the
// first record that would reach past them ends the walk.
template <class F>
void WalkRecords(const uint8_t* message, DWORD n, F f);
}  // namespace linkwire::upp

class ovnBCRefCount {
 public:
  virtual ~ovnBCRefCount() = default;
  virtual LONG AddRef();
  // Deletes the object when the count was 1.
  virtual LONG Release();

 protected:
  std::atomic<LONG> m_lRefs{0};
};

class ovnCUppIORequest : public ovnBCRefCount {
 public:
  explicit ovnCUppIORequest(DWORD code);
  ~ovnCUppIORequest() override;

  // The head and the id record, then the kind's records; false when they
  // do not fit the capacity.
  virtual bool Serialize(uint8_t* buffer, DWORD capacity, DWORD* total);
  virtual bool ParseReply(const uint8_t* reply, DWORD n);
  virtual void ParseRecord(DWORD tag, const uint8_t* data, DWORD length);
  virtual void Complete();
  virtual void Abort();

  DWORD m_dwValue1 = 0;
  DWORD m_dwResult = 0;
  DWORD m_dwValue3 = 0;
  HANDLE m_hDone;
  DWORD m_dwStatus = 0;
  DWORD m_dwId = 0;
  DWORD m_dwCode;

 protected:
  // Appends one record; false when it does not fit.
  static bool PutRecord(uint8_t* buffer, DWORD capacity, DWORD& at, DWORD tag, const void* data,
                        DWORD length);
  virtual bool SerializeRecords(uint8_t*, DWORD, DWORD&) { return true; }
};

class ovnCUppOpen : public ovnCUppIORequest {
 public:
  explicit ovnCUppOpen(const GUID& iid, DWORD code = linkwire::upp::kCodeOpen);
  void ParseRecord(DWORD tag, const uint8_t* data, DWORD length) override;
  GUID m_Interface;
  DWORD m_dwHandle = 0;

 protected:
  bool SerializeRecords(uint8_t* buffer, DWORD capacity, DWORD& at) override;
};

class ovnCUppInstall : public ovnCUppOpen {
 public:
  explicit ovnCUppInstall(const GUID& iid);
  // The whole file in binary; false when it cannot be read.
  bool LoadImage(const WCHAR* path);
  void SetImage(const void* data, DWORD size);
  std::vector<uint8_t> m_Image;

 protected:
  bool SerializeRecords(uint8_t* buffer, DWORD capacity, DWORD& at) override;
};

class ovnCUppExecute : public ovnCUppIORequest {
 public:
  explicit ovnCUppExecute(DWORD handle);
  void ParseRecord(DWORD tag, const uint8_t* data, DWORD length) override;
  // Neither buffer is owned.
  void SetCommand(const uint8_t* command, DWORD length) {
    m_pCommand = command;
    m_dwCommandLength = length;
  }
  void SetReplyBuffer(uint8_t* reply, DWORD capacity) {
    m_pReply = reply;
    m_dwReplyCapacity = capacity;
    m_dwReplyLength = 0;
  }
  DWORD m_dwHandle;
  const uint8_t* m_pCommand = nullptr;
  DWORD m_dwCommandLength = 0;
  uint8_t* m_pReply = nullptr;
  DWORD m_dwReplyCapacity = 0;
  DWORD m_dwReplyLength = 0;

 protected:
  bool SerializeRecords(uint8_t* buffer, DWORD capacity, DWORD& at) override;
};

// What the channel writes to and reads from: whole messages, one per call.
class ovnCUppPort {
 public:
  virtual ~ovnCUppPort() = default;
  // 0, or the system error.
  virtual DWORD WriteMessage(const uint8_t* data, DWORD length) = 0;
  // 0 with one message (got 0 when none came within waitMs), or the
  // system error when the device went away.
  virtual DWORD ReadMessage(uint8_t* buffer, DWORD capacity, DWORD* got, DWORD waitMs) = 0;
};

class ovnCUppChannel {
 public:
  ovnCUppChannel() = default;
  ~ovnCUppChannel();
  ovnCUppChannel(const ovnCUppChannel&) = delete;
  ovnCUppChannel& operator=(const ovnCUppChannel&) = delete;

  // The port is not owned. True when the reader thread runs.
  bool Start(ovnCUppPort* port);
  bool Submit(ovnCUppIORequest* request);
  // Completes a pending request with 1223 and releases the caller's
  // reference.
  void Cancel(ovnCUppIORequest* request);
  void Stop();
  size_t PendingCount();

 private:
  void Reader();
  void Deliver(DWORD id, const uint8_t* reply, DWORD n);
  void AbortAll();

  ovnCUppPort* m_pPort = nullptr;
  std::vector<uint8_t> m_Write;
  std::vector<uint8_t> m_Read;
  DWORD m_dwCounter = 0;
  std::map<DWORD, ovnCUppIORequest*> m_Pending;
  std::mutex m_Lock;
  std::atomic<bool> m_bStop{false};
  std::thread m_Reader;
};

// File and process commands run by the device's extension.
class ovnCUppRemote {
 public:
  static constexpr DWORD kPathUnits = 260;
  static constexpr DWORD kCommandSize = 1048;
  static constexpr DWORD kWritePiece = 64500;

  // The reply buffer is shared and not owned.
  ovnCUppRemote(ovnCUppChannel& channel, DWORD handle, uint8_t* reply, DWORD replyCapacity,
                DWORD waitMs = INFINITE);

  // The device's file handle, or -1.
  DWORD OpenRemoteFile(const WCHAR* path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags);
  bool CloseRemoteFile(DWORD handle);
  bool WriteRemoteFile(DWORD handle, const void* data, DWORD length);
  bool LaunchRemoteProcess(const WCHAR* path, const WCHAR* commandLine, DWORD flags,
                           DWORD values[4]);
  bool EndRemoteProcess(DWORD value1, DWORD value2);

  // One execute request; true with status and result 0. The reply data
  // is in the reply buffer, its length in replyLength.
  bool Execute(const uint8_t* command, DWORD length, DWORD* replyLength);

 private:
  ovnCUppChannel& m_rChannel;
  DWORD m_dwHandle;
  uint8_t* m_pReply;
  DWORD m_dwReplyCapacity;
  DWORD m_dwWait;
};

template <class F>
void linkwire::upp::WalkRecords(const uint8_t* message, DWORD n, F f) {
  if (n < kHeadSize) return;
  const DWORD payload = ce::get_le32(message + 4);
  const DWORD end = payload < n - kHeadSize ? kHeadSize + payload : n;
  DWORD at = kHeadSize;
  while (end - at >= 8) {
    const DWORD tag = ce::get_le32(message + at);
    const DWORD length = ce::get_le32(message + at + 4);
    if (length > end - at - 8) return;
    f(tag, message + at + 8, length);
    at += 8 + length;
  }
}
