#include "link/uppqueue.h"

#include <ce/error.h>
#include <ce/kernel.h>
#include <ce/serial.h>
#include <ce/utf.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace linkwire::upp;

LONG ovnBCRefCount::AddRef() { return ++m_lRefs; }

LONG ovnBCRefCount::Release() {
  const LONG left = --m_lRefs;
  if (left == 0) delete this;
  return left;
}

ovnCUppIORequest::ovnCUppIORequest(DWORD code)
    : m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_dwCode(code) {}

ovnCUppIORequest::~ovnCUppIORequest() {
  if (m_hDone) CloseHandle(m_hDone);
}

bool ovnCUppIORequest::PutRecord(uint8_t* buffer, DWORD capacity, DWORD& at, DWORD tag,
                                 const void* data, DWORD length) {
  if (at > capacity || capacity - at < 8 || capacity - at - 8 < length) return false;
  ce::put_le32(buffer + at, tag);
  ce::put_le32(buffer + at + 4, length);
  if (length) std::memcpy(buffer + at + 8, data, length);
  at += 8 + length;
  return true;
}

bool ovnCUppIORequest::Serialize(uint8_t* buffer, DWORD capacity, DWORD* total) {
  if (total) *total = 0;
  if (capacity < kHeadSize) return false;
  DWORD at = kHeadSize;
  uint8_t id[4];
  ce::put_le32(id, m_dwId);
  if (!PutRecord(buffer, capacity, at, kTagRequestId, id, 4)) return false;
  if (!SerializeRecords(buffer, capacity, at)) return false;
  ce::put_le32(buffer, m_dwCode);
  ce::put_le32(buffer + 4, at - kHeadSize);
  if (total) *total = at;
  return true;
}

bool ovnCUppIORequest::ParseReply(const uint8_t* reply, DWORD n) {
  WalkRecords(reply, n, [this](DWORD tag, const uint8_t* data, DWORD length) {
    ParseRecord(tag, data, length);
  });
  return true;
}

void ovnCUppIORequest::ParseRecord(DWORD tag, const uint8_t* data, DWORD length) {
  if (tag == kTagStatus && length >= 4) {
    m_dwStatus = ce::get_le32(data);
  } else if (tag == kTagValues && length >= 12) {
    m_dwValue1 = ce::get_le32(data);
    m_dwResult = ce::get_le32(data + 4);
    m_dwValue3 = ce::get_le32(data + 8);
  }
}

void ovnCUppIORequest::Complete() { SetEvent(m_hDone); }

void ovnCUppIORequest::Abort() {
  m_dwStatus = ERROR_CANCELLED;
  SetEvent(m_hDone);
}

ovnCUppOpen::ovnCUppOpen(const GUID& iid, DWORD code) : ovnCUppIORequest(code), m_Interface(iid) {}

bool ovnCUppOpen::SerializeRecords(uint8_t* buffer, DWORD capacity, DWORD& at) {
  uint8_t iid[16];
  ce::guid_to_bytes(m_Interface, iid);
  return PutRecord(buffer, capacity, at, kTagInterfaceId, iid, 16);
}

void ovnCUppOpen::ParseRecord(DWORD tag, const uint8_t* data, DWORD length) {
  ovnCUppIORequest::ParseRecord(tag, data, length);
  if (tag == kTagReplyHandle && length >= 4) m_dwHandle = ce::get_le32(data);
}

ovnCUppInstall::ovnCUppInstall(const GUID& iid) : ovnCUppOpen(iid, kCodeInstall) {}

bool ovnCUppInstall::LoadImage(const WCHAR* path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> image;
  uint8_t buf[8192];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(f, buf, sizeof buf, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    image.insert(image.end(), buf, buf + got);
  }
  CloseHandle(f);
  if (!ok) return false;
  m_Image = std::move(image);
  return true;
}

void ovnCUppInstall::SetImage(const void* data, DWORD size) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_Image.assign(p, p + size);
}

bool ovnCUppInstall::SerializeRecords(uint8_t* buffer, DWORD capacity, DWORD& at) {
  return ovnCUppOpen::SerializeRecords(buffer, capacity, at) &&
         PutRecord(buffer, capacity, at, kTagBlob, m_Image.data(),
                   static_cast<DWORD>(m_Image.size()));
}

ovnCUppExecute::ovnCUppExecute(DWORD handle) : ovnCUppIORequest(kCodeExecute), m_dwHandle(handle) {}

bool ovnCUppExecute::SerializeRecords(uint8_t* buffer, DWORD capacity, DWORD& at) {
  uint8_t h[4];
  ce::put_le32(h, m_dwHandle);
  return PutRecord(buffer, capacity, at, kTagExtensionHandle, h, 4) &&
         PutRecord(buffer, capacity, at, kTagBlob, m_pCommand, m_dwCommandLength);
}

void ovnCUppExecute::ParseRecord(DWORD tag, const uint8_t* data, DWORD length) {
  ovnCUppIORequest::ParseRecord(tag, data, length);
  if (tag == kTagReplyData && m_pReply) {
    m_dwReplyLength = length < m_dwReplyCapacity ? length : m_dwReplyCapacity;
    std::memcpy(m_pReply, data, m_dwReplyLength);
  }
}

// Channel.

ovnCUppChannel::~ovnCUppChannel() {
  Stop();
  std::lock_guard<std::mutex> g(m_Lock);
  for (auto& [id, r] : m_Pending) r->Release();
  m_Pending.clear();
}

bool ovnCUppChannel::Start(ovnCUppPort* port) {
  if (m_Reader.joinable() || !port) return false;
  m_pPort = port;
  m_Write.assign(kMessageMax + 2, 0);
  m_Read.assign(kMessageMax, 0);
  m_bStop = false;
  m_Reader = std::thread([this] { Reader(); });
  return true;
}

bool ovnCUppChannel::Submit(ovnCUppIORequest* request) {
  std::lock_guard<std::mutex> g(m_Lock);
  if (!m_pPort) {
    request->m_dwStatus = ERROR_DEVICE_NOT_CONNECTED;
    return false;
  }
  ResetEvent(request->m_hDone);
  request->m_dwId = ++m_dwCounter;
  DWORD size = 0;
  if (!request->Serialize(m_Write.data(), kMessageMax, &size)) {
    request->m_dwStatus = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  // A transfer of 1023 bytes modulo 1024 goes out two bytes longer (the
  // stated payload stays); one of a multiple of 64 is followed by an
  // empty packet.
  if (size % 1024 == 1023) {
    m_Write[size] = m_Write[size + 1] = 0;
    size += 2;
  }
  DWORD rc = m_pPort->WriteMessage(m_Write.data(), size);
  if (rc == 0 && size % 64 == 0) rc = m_pPort->WriteMessage(m_Write.data(), 0);
  if (rc != 0) {
    request->m_dwStatus = rc;
    return false;
  }
  request->AddRef();
  m_Pending[request->m_dwId] = request;
  return true;
}

void ovnCUppChannel::Cancel(ovnCUppIORequest* request) {
  {
    std::lock_guard<std::mutex> g(m_Lock);
    auto it = m_Pending.find(request->m_dwId);
    if (it != m_Pending.end() && it->second == request) {
      request->m_dwResult = ERROR_CANCELLED;
      m_Pending.erase(it);
      request->Complete();
      request->Release();
    }
  }
  request->Release();
}

void ovnCUppChannel::Stop() {
  m_bStop = true;
  if (m_Reader.joinable()) m_Reader.join();
  std::lock_guard<std::mutex> g(m_Lock);
  m_pPort = nullptr;
}

size_t ovnCUppChannel::PendingCount() {
  std::lock_guard<std::mutex> g(m_Lock);
  return m_Pending.size();
}

void ovnCUppChannel::AbortAll() {
  std::lock_guard<std::mutex> g(m_Lock);
  for (auto& [id, r] : m_Pending) {
    r->Abort();
    r->Release();
  }
  m_Pending.clear();
}

void ovnCUppChannel::Deliver(DWORD id, const uint8_t* reply, DWORD n) {
  std::lock_guard<std::mutex> g(m_Lock);
  auto it = m_Pending.find(id);
  if (it == m_Pending.end()) return;
  ovnCUppIORequest* r = it->second;
  r->ParseReply(reply, n);
  if (r->m_dwResult == ERROR_IO_PENDING) return;  // a later reply completes it
  m_Pending.erase(it);
  r->Complete();
  r->Release();
}

void ovnCUppChannel::Reader() {
  while (!m_bStop) {
    DWORD got = 0;
    if (m_pPort->ReadMessage(m_Read.data(), kMessageMax, &got, 100) != 0) {
      AbortAll();  // the device went away
      return;
    }
    if (got < kHeadSize || got - kHeadSize < ce::get_le32(m_Read.data() + 4)) continue;
    std::vector<DWORD> ids;
    WalkRecords(m_Read.data(), got, [&](DWORD tag, const uint8_t* data, DWORD length) {
      if (tag == kTagReplyId && length >= 4) ids.push_back(ce::get_le32(data));
    });
    for (DWORD id : ids) Deliver(id, m_Read.data(), got);
  }
}

// Remote commands.

namespace {

void PutText(uint8_t* at, const WCHAR* text, DWORD units) {
  for (DWORD i = 0; text && i + 1 < units && text[i]; ++i) ce::put_le16(at + 2 * i, text[i]);
}

}  // namespace

ovnCUppRemote::ovnCUppRemote(ovnCUppChannel& channel, DWORD handle, uint8_t* reply,
                             DWORD replyCapacity, DWORD waitMs)
    : m_rChannel(channel),
      m_dwHandle(handle),
      m_pReply(reply),
      m_dwReplyCapacity(replyCapacity),
      m_dwWait(waitMs) {}

bool ovnCUppRemote::Execute(const uint8_t* command, DWORD length, DWORD* replyLength) {
  if (replyLength) *replyLength = 0;
  auto* r = new ovnCUppExecute(m_dwHandle);
  r->AddRef();
  r->SetCommand(command, length);
  r->SetReplyBuffer(m_pReply, m_dwReplyCapacity);
  bool ok = m_rChannel.Submit(r) && WaitForSingleObject(r->m_hDone, m_dwWait) == WAIT_OBJECT_0 &&
            r->m_dwStatus == 0 && r->m_dwResult == 0;
  if (ok && replyLength) *replyLength = r->m_dwReplyLength;
  r->Release();
  return ok;
}

DWORD ovnCUppRemote::OpenRemoteFile(const WCHAR* path, DWORD access, DWORD share, DWORD disposition,
                                    DWORD flags) {
  std::vector<uint8_t> cmd(kCommandSize, 0);
  ce::put_le32(cmd.data(), 2);
  PutText(cmd.data() + 4, path, kPathUnits);
  ce::put_le32(cmd.data() + 524, access);
  ce::put_le32(cmd.data() + 528, share);
  ce::put_le32(cmd.data() + 532, disposition);
  ce::put_le32(cmd.data() + 536, flags);
  DWORD n = 0;
  if (!Execute(cmd.data(), kCommandSize, &n) || n < 12) return static_cast<DWORD>(-1);
  return ce::get_le32(m_pReply + 8);
}

bool ovnCUppRemote::CloseRemoteFile(DWORD handle) {
  std::vector<uint8_t> cmd(kCommandSize, 0);
  ce::put_le32(cmd.data(), 3);
  ce::put_le32(cmd.data() + 4, handle);
  return Execute(cmd.data(), kCommandSize, nullptr);
}

bool ovnCUppRemote::WriteRemoteFile(DWORD handle, const void* data, DWORD length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> cmd(12 + kWritePiece);
  DWORD total = 0;
  while (total < length) {
    const DWORD piece = length - total < kWritePiece ? length - total : kWritePiece;
    ce::put_le32(cmd.data(), 4);
    ce::put_le32(cmd.data() + 4, handle);
    ce::put_le32(cmd.data() + 8, piece);
    std::memcpy(cmd.data() + 12, bytes + total, piece);
    DWORD n = 0;
    if (!Execute(cmd.data(), 12 + piece, &n) || n < 12) return false;
    DWORD written = ce::get_le32(m_pReply + 8);
    if (written == 0) return false;  // the device took nothing: the rest stays unsent
    if (written > piece) written = piece;
    total += written;
  }
  return true;
}

bool ovnCUppRemote::LaunchRemoteProcess(const WCHAR* path, const WCHAR* commandLine, DWORD flags,
                                        DWORD values[4]) {
  std::vector<uint8_t> cmd(kCommandSize, 0);
  ce::put_le32(cmd.data(), 7);
  PutText(cmd.data() + 4, path, kPathUnits);
  PutText(cmd.data() + 524, commandLine, kPathUnits);
  ce::put_le32(cmd.data() + 1044, flags);
  DWORD n = 0;
  if (!Execute(cmd.data(), kCommandSize, &n) || n < 24) return false;
  for (int i = 0; i < 4; ++i) values[i] = ce::get_le32(m_pReply + 8 + 4 * i);
  return true;
}

bool ovnCUppRemote::EndRemoteProcess(DWORD value1, DWORD value2) {
  uint8_t cmd[12];
  ce::put_le32(cmd, 8);
  ce::put_le32(cmd + 4, value1);
  ce::put_le32(cmd + 8, value2);
  return Execute(cmd, sizeof cmd, nullptr);
}
