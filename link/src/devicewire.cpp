// The device's own carriers: the toolbar driver's "SHL0:" stream and the
// message queues of its USB function driver, with the queue protocol.
#ifdef OVN_DEVICE_BUILD

#include <ce/bytes.h>
#include <ce/deviceio.h>
#include <ce/msgqueue.h>
#include <ce/serial.h>
#include <ce/toolbar.h>

#include <cstring>

#include "link/protocol.h"
#include "link/wire.h"

namespace {

constexpr DWORD kNoDevice = 110;  // the open-failed code: the wire has no device

}  // namespace

BOOL ovnCShlWire::SetReadTimeout(DWORD ms) {
  const HANDLE h = Device();
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD arg = ms, got = 0;
  return DeviceIoControl(h, ce::toolbar::kSetReadTimeout, &arg, 4, nullptr, 0, &got, nullptr) ? 1
                                                                                              : 0;
}

DWORD ovnCShlWire::Write(const void* data, DWORD length, DWORD* written) {
  if (written) *written = 0;
  const HANDLE h = Device();
  if (h == INVALID_HANDLE_VALUE) return kNoDevice;
  if (!data) return ERROR_INVALID_PARAMETER;
  DWORD n = 0;
  if (!DeviceIoControl(h, ce::toolbar::kWrite, const_cast<void*>(data), length, nullptr, 0, &n,
                       nullptr))
    return GetLastError();
  if (written) *written = n;
  return 0;
}

DWORD ovnCShlWire::Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) {
  if (got) *got = 0;
  const HANDLE h = Device();
  if (h == INVALID_HANDLE_VALUE) return kNoDevice;
  if (!buffer) return ERROR_INVALID_PARAMETER;
  Sleep(0);
  DWORD arg = limitMs, n = 0;
  if (!DeviceIoControl(h, ce::toolbar::kRead, &arg, 4, buffer, capacity, &n, nullptr))
    return GetLastError();
  if (got) *got = n;
  return 0;
}

BOOL ovnCShlWire::Purge() {
  const HANDLE h = Device();
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  return DeviceIoControl(h, ce::toolbar::kPurge, nullptr, 0, nullptr, 0, &got, nullptr) ? 1 : 0;
}

// Without a device the link is not up (not the open-failed code, which a
// caller would take for true).
BOOL ovnCShlWire::Connect(DWORD waitMs) {
  const HANDLE h = Device();
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD arg = waitMs, got = 0;
  return DeviceIoControl(h, ce::toolbar::kWaitForLink, &arg, 4, nullptr, 0, &got, nullptr) ? 1 : 0;
}

void ovnCShlWire::Cancel() {
  const HANDLE h = m_hDevice.exchange(INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

ovnCQueueWire::ovnCQueueWire() {
  MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 2, kMessageMax, TRUE};
  HANDLE in = CreateMsgQueue(u"UppRlxIN", &o);
  o.bReadAccess = FALSE;
  HANDLE out = in ? CreateMsgQueue(u"UppRlxOUT", &o) : nullptr;
  if (!in || !out) {
    if (in) CloseMsgQueue(in);
    return;
  }
  m_hRead = in;
  m_hWrite = out;
}

ovnCQueueWire::~ovnCQueueWire() { Cancel(); }

void ovnCQueueWire::Cancel() {
  if (HANDLE h = m_hRead.exchange(nullptr)) CloseMsgQueue(h);
  if (HANDLE h = m_hWrite.exchange(nullptr)) CloseMsgQueue(h);
}

DWORD ovnCQueueWire::Write(const void* data, DWORD length, DWORD* written) {
  if (written) *written = 0;
  const HANDLE h = m_hWrite.load();
  if (!h) return ERROR_DEVICE_NOT_CONNECTED;
  if (!data || length == 0) return ERROR_INVALID_PARAMETER;
  if (!WriteMsgQueue(h, const_cast<void*>(data), length, INFINITE, 0)) return GetLastError();
  if (written) *written = length;
  return 0;
}

DWORD ovnCQueueWire::Read(DWORD limitMs, void* buffer, DWORD capacity, DWORD* got) {
  if (got) *got = 0;
  const HANDLE h = m_hRead.load();
  if (!h) return ERROR_DEVICE_NOT_CONNECTED;
  if (!buffer || capacity == 0) return ERROR_INVALID_PARAMETER;
  DWORD n = 0, flags = 0;
  if (!ReadMsgQueue(h, buffer, capacity, &n, limitMs, &flags)) return GetLastError();
  // The function driver marks the PC's leaving (unplugged, or its end
  // closed) with an alert: the link is down until the next PC's data.
  if (flags & MSGQUEUE_MSGALERT) return ERROR_DEVICE_NOT_CONNECTED;
  if (got) *got = n;
  return 0;
}

ovnCQueueProtocol::ovnCQueueProtocol(ovnCWire* wire)
    : m_pWire(wire), m_Message(ovnCQueueWire::kMessageMax) {}

BOOL ovnCQueueProtocol::Send(const void* data, DWORD length, DWORD* sent) {
  if (sent) *sent = 0;
  if (length > m_Message.size() - kHeadSize || (length && !data)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The reader thread's receives use the message buffer: a send has its own.
  std::vector<uint8_t> out(kHeadSize + length);
  {
    std::lock_guard<std::mutex> g(m_HeadLock);
    std::memcpy(out.data(), m_Head, sizeof m_Head);
  }
  ce::put_le32(out.data() + 12, length);
  if (length) std::memcpy(out.data() + kHeadSize, data, length);
  DWORD n = 0;
  const DWORD rc = m_pWire->Write(out.data(), static_cast<DWORD>(out.size()), &n);
  if (rc != 0) {
    SetLastError(rc);
    return 0;
  }
  if (sent) *sent = length;
  return 1;
}

BOOL ovnCQueueProtocol::Receive(void* buffer, DWORD capacity, DWORD* length) {
  if (length) *length = 0;
  DWORD got = 0;
  const DWORD rc =
      m_pWire->Read(INFINITE, m_Message.data(), static_cast<DWORD>(m_Message.size()), &got);
  if (rc != 0) {
    SetLastError(rc);
    return 0;
  }
  if (got >= sizeof m_Head) {
    std::lock_guard<std::mutex> g(m_HeadLock);
    std::memcpy(m_Head, m_Message.data(), sizeof m_Head);
  }
  // The stated length, within the bytes that came and the caller's buffer.
  const DWORD body = got >= kHeadSize ? got - kHeadSize : 0;
  DWORD n = body ? ce::get_le32(m_Message.data() + 12) : 0;
  if (n > body) n = body;
  if (n > capacity) n = capacity;
  if (n && buffer) std::memcpy(buffer, m_Message.data() + kHeadSize, n);
  if (length) *length = n;
  return 1;
}

#endif
