#include <ce/codepage.h>
#include <ce/utf.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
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
  if (m_hMutex) ::CloseHandle(m_hMutex);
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
  m_bPasswordAnswered = false;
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
    GivePassword();
    ovnCMessage message(ovnCMessage::kValid, ovnCMessage::kBinary, 255);
    // One frame area per calling thread, not a fresh 128 KB per call.
    static thread_local std::vector<unsigned char> frame(linkwire::kFrameMax);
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
        // A link that lost its device says so; any other failure is a write fault.
        const DWORD why = GetLastError();
        Set(0, kIdle);
        SetError(E_FAIL, why == ERROR_DEVICE_NOT_CONNECTED ? why : ERROR_WRITE_FAULT);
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

// Frames carry no call id: a reply to an earlier call that timed out, or
// any stray one, must be taken (and dropped, the state being idle) before
// this call's request goes out, else it would answer this one. An endpoint
// whose reader thread keeps off the socket while calls keep coming has it
// taken here, on this thread; others deliver it on their own thread.
void ovnCRemoteApiImpl::DrainLateReplies() {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (GetPendingCount() > 0 && std::chrono::steady_clock::now() < until)
    if (TakeWaiting() < 0) std::this_thread::yield();
}

namespace {

// The device password of the PC program's setting as the sentence carries
// it: ANSI bytes, no white space, at most 259 bytes; false without one.
bool PasswordSetting(std::string& out) {
  const char* text = std::getenv("PC_DEVICE_PASSWORD");
  if (!text || !*text) return false;
  const std::u16string wide = ce::from_utf8(text);
  char ansi[260] = {};
  const int32_t n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int32_t>(wide.size()),
                                        ansi, 259, nullptr, nullptr);
  if (n <= 0) return false;
  out.assign(ansi, static_cast<size_t>(n));
  std::memset(ansi, 0, sizeof ansi);
  for (char c : out)
    if (std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

void ovnCRemoteApiImpl::GivePassword() {
  if (m_bPasswordAnswered) return;
  std::string sentence;
  if (!PasswordSetting(sentence)) return;
  sentence = "$POVLN,GET,DEVICE,ATTRIBUTES,7," + sentence + "\r\n";
  // The message only points at the sentence: it is wiped once sent.
  ovnCMessage message(ovnCMessage::kValid, ovnCMessage::kNMEA, 255);
  message.Set(sentence.data(), static_cast<DWORD>(sentence.size()));
  m_wAttributes = 0;
  Set(0, farhand::kWaitAttributes);
  const bool sent = Write(&message) == 0;
  std::fill(sentence.begin(), sentence.end(), '\0');
  // Unanswered (a device still starting), the call goes on and the next
  // gives the password again.
  if (sent && WaitForIdle(farhand::kReplyWaitMs))
    m_bPasswordAnswered = true;
  else
    Set(0, kIdle);
}

bool ovnCRemoteApiImpl::TakeAttributes(const ovnCMessage* m) {
  if (!m || !m->IsNMEA() || !WaitForEvent(farhand::kWaitAttributes)) return false;
  const std::string text(reinterpret_cast<const char*>(m->GetData()), m->GetLength());
  unsigned short mask = 0;
  char end[3] = {};
  if (std::sscanf(text.c_str(), "$POVLN,DEVICE,ATTRIBUTES,%hu%2c", &mask, end) != 2 ||
      end[0] != '\r' || end[1] != '\n')
    return false;
  m_wAttributes = mask;
  Set(0, kIdle);
  return true;
}

void ovnCRemoteApiImpl::OnReceive(const ovnCMessage* m) {
  if (TakeAttributes(m)) return;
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
      case farhand::kRefusedStatus:
        // The device holds its password back from this link: given again
        // before the next call.
        m_dwReplyError = ERROR_ACCESS_DENIED;
        m_bPasswordAnswered = false;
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

using farhand::PutText;
using farhand::TextBytes;

DWORD ovnCRemoteApiImpl::ResultErrorCall(BYTE request, ovnCBuffer& in, DWORD failure) {
  ovnCBuffer out;
  const DWORD limit = 8;
  DWORD result = failure;
  if (CallRemote(request, &in, &out, &limit)) {
    DWORD error = m_dwLastError;
    out >> result >> error;
    m_dwLastError = error;
  }
  SetResult(result != failure);
  return result;
}

DWORD ovnCRemoteApiImpl::GetFileAttributes(const WCHAR* path) {
  ovnCRemoteLock lock(*this);
  if (!path) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 0xFFFFFFFFu;
  ovnCBuffer in(TextBytes(path));
  PutText(in, path);
  return ResultErrorCall(11, in, 0xFFFFFFFFu);
}

DWORD ovnCRemoteApiImpl::CreateFile(const WCHAR* path, DWORD access, DWORD share, DWORD disposition,
                                    DWORD flags) {
  ovnCRemoteLock lock(*this);
  if (!path) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 0xFFFFFFFFu;
  ovnCBuffer in(16 + TextBytes(path));
  in << access << share << disposition << flags;
  PutText(in, path);
  return ResultErrorCall(4, in, 0xFFFFFFFFu);
}

BOOL ovnCRemoteApiImpl::CloseHandle(DWORD handle) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4);
  in << handle;
  return ResultErrorCall(1, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::DeleteFile(const WCHAR* path) {
  ovnCRemoteLock lock(*this);
  if (!path) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  ovnCBuffer in(TextBytes(path));
  PutText(in, path);
  return ResultErrorCall(6, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::MoveFile(const WCHAR* source, const WCHAR* target) {
  ovnCRemoteLock lock(*this);
  if (!source || !target) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  ovnCBuffer in(TextBytes(source) + TextBytes(target));
  PutText(in, source);
  PutText(in, target);
  return ResultErrorCall(23, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::ReadFrame(DWORD handle, BYTE* buffer, DWORD size, DWORD* read) {
  *read = 0;
  ovnCRemoteLock lock(*this);
  if (!buffer || size > linkwire::kFrameMax) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 0;
  ovnCBuffer in(8), out;
  in << handle << size;
  const DWORD limit = size + 12;
  if (!CallRemote(farhand::kReadRequest, &in, &out, &limit)) return FALSE;
  DWORD result = 0, error = m_dwLastError, got = 0;
  out >> result >> error >> got;
  // A count beyond what was asked for, or beyond the bytes the reply holds,
  // is a broken reply: the caller would take bytes that never came.
  if (got > size || got > out.GetLength() - out.GetPosition())
    return SetError(E_FAIL, ERROR_INVALID_BLOCK), FALSE;
  m_dwLastError = error;
  out.Read(buffer, got);
  *read = got;
  SetResult(result != 0);
  return result != 0;
}

BOOL ovnCRemoteApiImpl::ReadFile(DWORD handle, void* buffer, DWORD count, DWORD* read) {
  DWORD total = 0;
  BOOL result = TRUE;
  auto* at = static_cast<BYTE*>(buffer);
  while (total < count) {
    DWORD size = count - total < farhand::kTransferChunk ? count - total : farhand::kTransferChunk;
    DWORD got = 0;
    result = ReadFrame(handle, at ? at + total : nullptr, size, &got);
    if (!result) break;
    total += got;
    if (got < size) break;
  }
  if (read) *read = total;
  return result;
}

BOOL ovnCRemoteApiImpl::WriteFrame(DWORD handle, const BYTE* buffer, DWORD size, DWORD* written) {
  *written = 0;
  ovnCRemoteLock lock(*this);
  if (!buffer) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 0;
  ovnCBuffer in(8 + size), out;
  in << handle << size;
  in.Write(buffer, size);
  const DWORD limit = 12;
  if (!CallRemote(34, &in, &out, &limit)) return FALSE;
  DWORD result = 0, error = m_dwLastError, put = 0;
  out >> result >> error >> put;
  // More written than was sent is a broken reply: the next frame would
  // skip bytes of the caller's data.
  if (put > size) return SetError(E_FAIL, ERROR_INVALID_BLOCK), FALSE;
  m_dwLastError = error;
  *written = put;
  SetResult(result != 0);
  return result != 0;
}

BOOL ovnCRemoteApiImpl::WriteFile(DWORD handle, const void* buffer, DWORD count, DWORD* written) {
  DWORD total = 0;
  BOOL result = TRUE;
  const auto* at = static_cast<const BYTE*>(buffer);
  while (total < count) {
    DWORD size = count - total < farhand::kTransferChunk ? count - total : farhand::kTransferChunk;
    DWORD put = 0;
    result = WriteFrame(handle, at ? at + total : nullptr, size, &put);
    if (!result) break;
    total += put;
    if (put < size) break;
  }
  if (written) *written = total;
  return result;
}

HRESULT ovnCRemoteApiImpl::InvokeFunction(const WCHAR* library, const WCHAR* function,
                                          DWORD inputSize, const BYTE* input, DWORD* outputSize,
                                          BYTE** output) {
  ovnCRemoteLock lock(*this);
  if (!library || !function || (inputSize && !input))
    return SetError(E_FAIL, ERROR_INVALID_PARAMETER);
  if (outputSize) *outputSize = 0;
  if (output) *output = nullptr;
  ovnCBuffer in(TextBytes(library) + TextBytes(function) + 4 + inputSize), out;
  PutText(in, library);
  PutText(in, function);
  in << inputSize;
  if (inputSize && !in.Write(input, inputSize)) return SetError(E_FAIL, ERROR_INVALID_DATA);
  if (!CallRemote(49, &in, &out, &farhand::kAnySize)) return m_hrLastResult = E_FAIL;
  int32_t result = 0;
  DWORD error = 0, m = 0;
  DWORD length = out.GetLength();
  out >> result >> error >> m;
  if (length < 12 || m != length - 12) return SetError(E_FAIL, ERROR_INVALID_BLOCK);
  m_dwLastError = error;
  if (output && m) {
    BYTE* copy = new (std::nothrow) BYTE[m];
    if (!copy) return SetError(E_FAIL, ERROR_NOT_ENOUGH_MEMORY);
    out.Read(copy, m);
    *output = copy;
  }
  if (outputSize) *outputSize = m;
  return m_hrLastResult = result;
}

BOOL ovnCRemoteApiImpl::PathCall(BYTE request, const WCHAR* path) {
  ovnCRemoteLock lock(*this);
  if (!path) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  ovnCBuffer in(TextBytes(path));
  PutText(in, path);
  return ResultErrorCall(request, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::CreateDirectory(const WCHAR* path) { return PathCall(3, path); }
BOOL ovnCRemoteApiImpl::RemoveDirectory(const WCHAR* path) { return PathCall(29, path); }

BOOL ovnCRemoteApiImpl::CopyFile(const WCHAR* source, const WCHAR* target, BOOL failIfExists) {
  ovnCRemoteLock lock(*this);
  if (!source || !target) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), FALSE;
  ovnCBuffer in(TextBytes(source) + TextBytes(target) + 4);
  PutText(in, source);
  PutText(in, target);
  in << static_cast<DWORD>(failIfExists);
  return ResultErrorCall(2, in, 0) != 0;
}

BOOL ovnCRemoteApiImpl::SetEndOfFile(DWORD handle) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4);
  in << handle;
  return ResultErrorCall(30, in, 0) != 0;
}

// Reply: u32 result, the find record, u32 error. A missing record leaves
// the caller's untouched.
DWORD ovnCRemoteApiImpl::FindCall(BYTE request, ovnCBuffer& in, void* findData, DWORD failure) {
  ovnCBuffer out;
  const DWORD limit = 8 + farhand::kFindDataSize;
  DWORD result = failure;
  if (CallRemote(request, &in, &out, &limit)) {
    out >> result;
    BYTE scratch[farhand::kFindDataSize];
    if (out.GetLength() - out.GetPosition() >= farhand::kFindDataSize)
      out.Read(findData ? static_cast<BYTE*>(findData) : scratch, farhand::kFindDataSize);
    DWORD error = m_dwLastError;
    out >> error;
    m_dwLastError = error;
  }
  SetResult(result != failure);
  return result;
}

DWORD ovnCRemoteApiImpl::FindFirstFile(const WCHAR* path, void* findData) {
  ovnCRemoteLock lock(*this);
  if (!path) return SetError(E_FAIL, ERROR_INVALID_PARAMETER), 0xFFFFFFFFu;
  ovnCBuffer in(TextBytes(path));
  PutText(in, path);
  return FindCall(8, in, findData, 0xFFFFFFFFu);
}

BOOL ovnCRemoteApiImpl::FindNextFile(DWORD handle, void* findData) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4);
  in << handle;
  return FindCall(9, in, findData, 0) != 0;
}

BOOL ovnCRemoteApiImpl::FindClose(DWORD handle) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4);
  in << handle;
  return ResultErrorCall(7, in, 0) != 0;
}

DWORD ovnCRemoteApiImpl::GetFileSize(DWORD handle, DWORD* high) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(4), out;
  in << handle;
  const DWORD limit = 12;
  DWORD low = 0xFFFFFFFFu;
  if (CallRemote(12, &in, &out, &limit)) {
    DWORD hi = high ? *high : 0, error = m_dwLastError;
    out >> low >> hi >> error;
    if (high) *high = hi;
    m_dwLastError = error;
  }
  SetResult(low != 0xFFFFFFFFu);
  return low;
}

DWORD ovnCRemoteApiImpl::SetFilePointer(DWORD handle, int32_t distance, int32_t* high,
                                        DWORD method) {
  ovnCRemoteLock lock(*this);
  ovnCBuffer in(20), out;
  in << handle << distance << static_cast<DWORD>(high ? 0 : 1) << (high ? *high : int32_t{0})
     << method;
  const DWORD limit = 12;
  DWORD result = 0xFFFFFFFFu;
  if (CallRemote(32, &in, &out, &limit)) {
    int32_t hi = high ? *high : 0;
    DWORD error = m_dwLastError;
    out >> result >> hi >> error;
    if (high) *high = hi;
    m_dwLastError = error;
  }
  SetResult(result != 0xFFFFFFFFu);
  return result;
}
