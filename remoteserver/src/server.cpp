// The device-side server object: receives the PC's frames and sentences,
// hands each request to its dispatcher and sends one reply back.
#include <cstring>
#include <new>

#include <ce/sysinfo.h>

#include "farhand/farhandce.h"
#include "server.h"

int g_bUseDST = 1;

namespace {

// One request is handled, reply included, before the next is read, so the
// process-wide areas serve one request at a time.
unsigned char g_FrameArea[farhand::kAreaSize];

ovnCRemoteUdaServer& Server() {
  static ovnCRemoteUdaServer* server = new ovnCRemoteUdaServer;
  return *server;
}

}  // namespace

ovnCRemoteServer::ovnCRemoteServer() : ovnCCommAPI(1) {
  m_hLock = CreateMutexW(nullptr, FALSE, nullptr);
  m_Settings.Load();
  farhand::ForgetPasswordTries();
}

ovnCRemoteServer::~ovnCRemoteServer() {
  ovnCRemoteServer::OnStateEvent();
  if (m_hLock) ::CloseHandle(m_hLock);
}

HRESULT ovnCRemoteServer::Lock() {
  DWORD w = WaitForSingleObject(m_hLock, INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    DWORD e = GetLastError();
    return static_cast<HRESULT>(static_cast<int32_t>(e) > 0 ? 0x80070000u | (e & 0xFFFF) : e);
  }
  m_dwLockOwner = GetCurrentThreadId();
  return S_OK;
}

void ovnCRemoteServer::Unlock() {
  m_dwLockOwner = 0;
  ReleaseMutex(m_hLock);
}

void ovnCRemoteServer::OnStateEvent() {
  bool locked = Lock() == S_OK;
  for (auto& [id, file] : m_Files.Items()) file->Release();
  m_Files.Items().clear();
  for (auto& [id, find] : m_Finds.Items()) ::FindClose(find);
  m_Finds.Items().clear();
  for (auto& [id, process] : m_Processes.Items()) ::CloseHandle(process);
  m_Processes.Items().clear();
  // A new link gives the password again.
  m_bPasswordGiven = false;
  if (locked) Unlock();
}

void ovnCRemoteServer::OnReceive(const ovnCMessage* m) {
  if (!m || !m->IsValid()) return;
  if (m->IsNMEA()) {
    if (m->GetLength() < 6) return;
    bool checked = false, given = false;
    std::string answer = farhand::AnswerSentence(reinterpret_cast<const char*>(m->GetData()),
                                                 m->GetLength(), &checked, &given);
    if (checked) m_bPasswordGiven = given;
    Send(ovnCMessage::kNMEA, 0, 0, answer.data(), static_cast<DWORD>(answer.size()));
    return;
  }
  if (!m->IsBinaryModel()) return;
  static thread_local ovnCSBINMessage frame;  // 128 KB: made once, not per request
  if (frame.SetIn(m->GetData(), m->GetLength()) != 1 || frame.GetStatus() != 2) return;
  static ovnCBuffer reply(farhand::kAreaSize);
  reply.Empty();
  // With a device password set, a link that has not given it gets every
  // request refused, whatever the request.
  if (GetPasswordActive() && !m_bPasswordGiven) {
    SendRefusal(frame.GetType(), frame.GetSender());
    return;
  }
  ProcessMessage(1, frame.GetType(), frame.GetData(), frame.GetDataSize(), reply);
  Send(ovnCMessage::kBinary, frame.GetType(), frame.GetSender(), reply.GetData(),
       reply.GetLength());
  reply.Empty();
}

void ovnCRemoteServer::Send(LONG format, unsigned char type, DWORD sender, const void* data,
                            DWORD length) {
  ovnCMessage message(ovnCMessage::kValid, format, 255);
  if (format == ovnCMessage::kBinary) {
    DWORD frameLength = 0;
    const unsigned char retry = 1, ok = 0, tooLarge = 1;
    const DWORD none = 0;
    if (!ovnCSBINMessage::FillSBIN(type, retry, ok, sender, static_cast<const unsigned char*>(data),
                                   length, g_FrameArea, farhand::kAreaSize, frameLength) &&
        !ovnCSBINMessage::FillSBIN(type, retry, tooLarge, sender, nullptr, none, g_FrameArea,
                                   farhand::kAreaSize, frameLength))
      return;
    message.Set(g_FrameArea, frameLength);
  } else if (format == ovnCMessage::kNMEA) {
    message.Set(data, length);
  } else {
    return;
  }
  Write(&message);
}

void ovnCRemoteServer::SendRefusal(unsigned char type, DWORD sender) {
  DWORD frameLength = 0;
  const unsigned char retry = 1;
  if (!ovnCSBINMessage::FillSBIN(type, retry, farhand::kRefusedStatus, sender, nullptr, 0,
                                 g_FrameArea, farhand::kAreaSize, frameLength))
    return;
  ovnCMessage message(ovnCMessage::kValid, ovnCMessage::kBinary, 255);
  message.Set(g_FrameArea, frameLength);
  Write(&message);
}

ovnCRemoteUdaServer::~ovnCRemoteUdaServer() { farhand::CleanupSessions(m_Sessions); }

void ovnCRemoteUdaServer::OnStateEvent() {
  ovnCRemoteServer::OnStateEvent();
  farhand::CleanupSessions(m_Sessions);
}

bool ovnCRemoteUdaServer::ProcessMessage(unsigned char unused, unsigned char type, const void* data,
                                         DWORD length, ovnCBuffer& reply) {
  if (ovnCRemoteServer::ProcessMessage(unused, type, data, length, reply)) return true;
  DWORD size = 0;
  BYTE* block = nullptr;
  if (farhand::DispatchSession(m_Sessions, length, static_cast<const BYTE*>(data), &size, &block) !=
      S_OK)
    return false;
  if (block) reply.Write(block, size);
  delete[] block;
  return true;
}

extern "C" DWORD Connect(const char* connection, LONG* status) {
  return Server().OpenConnection(connection, status);
}

extern "C" void Disconnect() {
  Server().CloseConnection();
  Server().Terminate();
  // Whether or not the link reported the loss, nothing the PC opened stays.
  Server().OnStateEvent();
}
