#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "remoteimpl.h"

const unsigned char ovnCRemoteAPI::kPcSide = 0;

ovnCRemoteAPI* ovnCRemoteAPIFx::Create() { return new (std::nothrow) ovnCRemoteApiImpl; }

ovnCRemoteApiImpl::ovnCRemoteApiImpl() {
  // Without a mutex calls still run, only without mutual exclusion.
  m_hMutex = CreateMutexW(nullptr, FALSE, nullptr);
}

ovnCRemoteApiImpl::~ovnCRemoteApiImpl() {
  CloseConnection();
  Terminate();
  if (m_hMutex) CloseHandle(m_hMutex);
}

void ovnCRemoteApiImpl::Lock() {
  if (!m_hMutex) return;
  WaitForSingleObject(m_hMutex, INFINITE);
  m_dwMutexOwner = GetCurrentThreadId();
}

void ovnCRemoteApiImpl::Unlock() {
  if (!m_hMutex) return;
  m_dwMutexOwner = 0;
  ReleaseMutex(m_hMutex);
}

void ovnCRemoteApiImpl::Upcount() { ++m_lRefCount; }

void ovnCRemoteApiImpl::Downcount() {
  if (--m_lRefCount == 0) delete this;
}

HRESULT ovnCRemoteApiImpl::Connect(DWORD) { return Connect(); }

HRESULT ovnCRemoteApiImpl::Connect() {
  LONG status = 0;
  OpenConnection("USBKSD", &status);
  if (status == 0) return SetError(S_OK, 0);
  return SetError(E_FAIL, static_cast<DWORD>(status));
}

HRESULT ovnCRemoteApiImpl::Disconnect() {
  bool had = GetHandle() != 0;
  CloseConnection();
  Terminate();
  return had ? SetError(S_OK, 0) : SetError(E_FAIL, ERROR_NOT_CONNECTED);
}

void ovnCRemoteApiImpl::OnDisconnect() {
  SetHandle(0);
  ovnCCommAPI::OnDisconnect();
}

void ovnCRemoteApiImpl::OnReconnect() {
  Connect(GetHandleBis());
  ovnCCommAPI::OnReconnect();
}

bool ovnCRemoteApiImpl::CallRemote(unsigned char request, ovnCBuffer* in, ovnCBuffer* out,
                                   const DWORD* limit) {
  try {
    SetError(S_OK, 0);
    if (GetHandle() == 0) {
      SetError(E_FAIL, ERROR_DEVICE_NOT_CONNECTED);
      return false;
    }
    ovnCMessage message(ovnCMessage::kValid, ovnCMessage::kBinary, 255);
    std::vector<unsigned char> frame(linkwire::kFrameMax);
    DWORD frameLength = 0;
    const unsigned char retry = 1, status = 2;
    DWORD sender = GetHandle();
    DWORD n = in ? in->GetLength() : 0;
    if (!ovnCSBINMessage::FillSBIN(request, retry, status, sender, in ? in->GetData() : nullptr, n,
                                   frame.data(), linkwire::kFrameMax, frameLength)) {
      SetError(E_FAIL, ERROR_INVALID_DATA);
      return false;
    }
    message.Set(frame.data(), frameLength);

    DrainLateReplies();
    ovnCTimePicker timer;
    int attempts = m_bExtraAttempts + 2;
    bool idle = false;
    for (;;) {
      m_dwExpectedType = request;
      Set(0, 1);
      if (Write(&message) != 0) {
        Set(0, kIdle);
        SetError(E_FAIL, ERROR_WRITE_FAULT);
        return false;
      }
      timer.Begin(farhand::kReplyWaitMs);
      idle = false;
      // A wait that ends early without the reply waits on for the rest.
      for (;;) {
        DWORD spent = timer.GetDuration();
        if ((idle =
                 WaitForIdle(spent < farhand::kReplyWaitMs ? farhand::kReplyWaitMs - spent : 0)) ||
            timer.TimeOut())
          break;
      }
      if (idle || --attempts <= 0) break;
    }
    if (!idle) {
      // Nothing came: later replies of this call find the state idle and
      // are dropped.
      Set(0, kIdle);
      SetError(E_FAIL, ERROR_TIMEOUT);
      return false;
    }
    if (GetStatus() != 0) {
      SetError(E_FAIL, m_dwReplyError);
      return false;
    }
    if (request != farhand::kReadRequest && limit && *limit != farhand::kAnySize &&
        m_Reply.GetDataSize() > *limit) {
      SetError(E_FAIL, ERROR_INVALID_BLOCK);
      return false;
    }
    if (out) {
      out->Empty();
      out->Fill(static_cast<const unsigned char*>(m_Reply.GetData()), m_Reply.GetDataSize());
    }
    return true;
  } catch (...) {
    Set(0, kIdle);
    return false;
  }
}

// Frames carry no call id: a reply to an earlier call that timed out must
// be taken (and dropped, the state being idle) before this call's request
// goes out, else it would answer this one.
void ovnCRemoteApiImpl::DrainLateReplies() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (GetPendingCount() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
}

void ovnCRemoteApiImpl::OnReceive(const ovnCMessage* m) {
  m_dwReplyError = 0;
  bool reply = WaitForEvent(1) && m && m->IsBinaryModel() &&
               m_Reply.SetIn(m->GetData(), m->GetLength()) == 1 &&
               m_Reply.GetType() == m_dwExpectedType && m_Reply.GetSender() == GetHandle();
  if (reply) {
    switch (m_Reply.GetStatus()) {
      case 0:
        if (m->GetStatus() == ovnCMessage::kValid) {
          SetStatus(0);
          Set(0, kIdle);
        } else {
          m_dwReplyError = ERROR_INVALID_PARAMETER;
          SetStatus(-1);
          Set(-1, kIdle);
        }
        return;
      case 1:
        m_dwReplyError = ERROR_INSUFFICIENT_BUFFER;
        SetStatus(-1);
        Set(-1, kIdle);
        return;
      default: break;
    }
  }
  // Anything else is not for this call. The link delivers at once while a
  // reply is awaited, so queueing it would only hand it back here: it is
  // dropped, as it would be once the call ends.
}

int ovnCRemoteApiImpl::DumpMessage(const ovnCMessage* m) {
  if (!m) return 0;
  std::FILE* f = std::fopen("msg.out", "wb");
  if (!f) return 0;
  auto magic = static_cast<int32_t>(linkwire::kMessageMagic);
  std::fprintf(f, "Header char:\t\t\t%d\n", magic);
  std::fprintf(f, "Raw length:\t\t\t%d\n", static_cast<int>(m->GetRawSize()));
  std::fprintf(f, "Message status:\t\t%d\n", static_cast<int>(m->GetStatus()));
  std::fprintf(f, "Message format:\t\t%d\n", static_cast<int>(m->GetFormat()));
  std::fprintf(f, "Holdane side:\t\t\t%d\n", static_cast<int>(m->GetSender()));
  std::fprintf(f, "Message length:\t\t%d\n", static_cast<int>(m->GetLength()));
  std::fprintf(f, "Message owner:\t\t\t%d\n", 0);
  std::fprintf(f, "Message header length: %d\n", static_cast<int>(m->GetHeaderLength()));
  std::fputs("\n\nBUFFER TRACE:\n\n", f);
  DWORD n = m->GetLength() < 1024 ? m->GetLength() : 1024;
  if (n && m->GetData()) std::fwrite(m->GetData(), 1, n, f);
  return std::fclose(f);
}
