#include "ce/uppfunction.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "ce/process.h"
#include "ce/usbbridge.h"
#include "ce/usbmessages.h"
#include "ce/utf.h"

namespace ce {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr DWORD kCodeInstall = 0x40000001;
constexpr DWORD kCodeExecute = 0x40000002;
constexpr DWORD kCodeOpen = 0x40000003;
constexpr DWORD kReplyCode = 0x80000000;

constexpr DWORD kTagRequestId = 0x90100001;
constexpr DWORD kTagReplyId = 0xB0100001;
constexpr DWORD kTagInterfaceId = 0x40000015;
constexpr DWORD kTagExtensionHandle = 0x40000010;
constexpr DWORD kTagBlob = 0x10000012;
constexpr DWORD kTagReplyHandle = 0x60000010;
constexpr DWORD kTagStatus = 0x60000013;
constexpr DWORD kTagValues = 0x60000014;
constexpr DWORD kTagReplyData = 0x30000012;

constexpr DWORD kMessageMax = 65536;  // the PC's read buffer and a queue message
constexpr DWORD kQueueHead = 16;
constexpr DWORD kExtensionHandle = 0x00E71001;
constexpr DWORD kCommandSize = 1048;
constexpr DWORD kPathUnits = 260;

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorBadCommand = 22;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorServiceNotFound = 1243;

void Put32(Bytes& b, DWORD v) {
  uint8_t x[4];
  put_le32(x, v);
  b.insert(b.end(), x, x + 4);
}

void PutRecord(Bytes& b, DWORD tag, const void* data, DWORD n) {
  Put32(b, tag);
  Put32(b, n);
  const auto* p = static_cast<const uint8_t*>(data);
  if (n) b.insert(b.end(), p, p + n);
}

// A text of at most `units` UTF-16 units from offset `at` of the command,
// ending at its terminator or at the end of the field or command.
std::u16string TextAt(const Bytes& cmd, size_t at, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units && at + 2 * i + 1 < cmd.size(); ++i) {
    const char16_t c = get_le16(cmd.data() + at + 2 * i);
    if (!c) break;
    s += c;
  }
  return s;
}

DWORD At(const Bytes& cmd, size_t at) {
  return at + 4 <= cmd.size() ? get_le32(cmd.data() + at) : 0;
}

struct Request {
  DWORD code = 0;
  DWORD id = 0;
  bool hasId = false;
  std::map<DWORD, Bytes> records;
};

bool ParseRequest(const uint8_t* m, DWORD n, Request& r) {
  if (n < 8) return false;
  r.code = get_le32(m);
  const DWORD payload = get_le32(m + 4);
  const DWORD end = payload < n - 8 ? 8 + payload : n;
  DWORD at = 8;
  while (end - at >= 8) {
    const DWORD tag = get_le32(m + at), len = get_le32(m + at + 4);
    if (len > end - at - 8) break;
    r.records[tag] = Bytes(m + at + 8, m + at + 8 + len);
    at += 8 + len;
  }
  auto id = r.records.find(kTagRequestId);
  if (id == r.records.end() || id->second.size() != 4) return false;
  r.id = get_le32(id->second.data());
  r.hasId = true;
  return true;
}

}  // namespace

struct UppFunctionDriver::Impl {
  UsbMessageEnd cable;
  HANDLE in = nullptr;   // "UppRlxIN", written here
  HANDLE out = nullptr;  // "UppRlxOUT", read here
  std::atomic<bool> stop{false};
  std::thread cableThread, queueThread;
  std::mutex sendLock;
  mutable std::mutex m;  // below
  std::set<DWORD> pendingData;
  std::map<DWORD, HANDLE> files;
  std::map<DWORD, HANDLE> processes;
  DWORD nextId = 1;
  DWORD sequence = 0;
  std::map<DWORD, DWORD> answered;

  void Reply(DWORD id, DWORD status, DWORD result, const Bytes& more) {
    Bytes body;
    uint8_t v[4];
    put_le32(v, id);
    PutRecord(body, kTagReplyId, v, 4);
    put_le32(v, status);
    PutRecord(body, kTagStatus, v, 4);
    uint8_t values[12] = {};
    put_le32(values + 4, result);
    PutRecord(body, kTagValues, values, 12);
    body.insert(body.end(), more.begin(), more.end());
    Bytes msg;
    Put32(msg, kReplyCode);
    Put32(msg, static_cast<DWORD>(body.size()));
    msg.insert(msg.end(), body.begin(), body.end());
    std::lock_guard<std::mutex> g(sendLock);
    cable.Write(msg.data(), static_cast<DWORD>(msg.size()));
  }

  static std::u16string ImagePath(const Bytes& iid) {
    std::string hex;
    char two[3];
    for (uint8_t b : iid) {
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    return u"\\Windows\\UppExt_" + from_utf8(hex) + u".dll";
  }

  void OpenOrInstall(const Request& r) {
    auto iid = r.records.find(kTagInterfaceId);
    if (iid == r.records.end() || iid->second.size() != 16) {
      Reply(r.id, kErrorBadCommand, kErrorBadCommand, {});
      return;
    }
    const std::u16string path = ImagePath(iid->second);
    if (r.code == kCodeInstall) {
      auto image = r.records.find(kTagBlob);
      CreateDirectoryW(u"\\Windows", nullptr);
      HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD put = 0;
      const bool ok = f != INVALID_HANDLE_VALUE && image != r.records.end() &&
                      WriteFile(f, image->second.data(), static_cast<DWORD>(image->second.size()),
                                &put, nullptr);
      if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
      if (!ok) {
        Reply(r.id, ERROR_WRITE_FAULT, ERROR_WRITE_FAULT, {});
        return;
      }
    } else if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      Reply(r.id, kErrorServiceNotFound, kErrorServiceNotFound, {});
      return;
    }
    Bytes more;
    uint8_t v[4];
    put_le32(v, kExtensionHandle);
    PutRecord(more, kTagReplyHandle, v, 4);
    Reply(r.id, 0, 0, more);
  }

  // The extension's commands; the data command answers later, from the
  // queue reader.
  void Execute(const Request& r) {
    auto handle = r.records.find(kTagExtensionHandle);
    auto blob = r.records.find(kTagBlob);
    if (handle == r.records.end() || handle->second.size() != 4 ||
        get_le32(handle->second.data()) != kExtensionHandle) {
      Reply(r.id, kErrorInvalidHandle, kErrorInvalidHandle, {});
      return;
    }
    if (blob == r.records.end() || blob->second.size() < 4) {
      Reply(r.id, kErrorBadCommand, kErrorBadCommand, {});
      return;
    }
    const Bytes& cmd = blob->second;
    Bytes data(24, 0);
    DWORD result = 0;
    switch (At(cmd, 0)) {
      case 1: {  // data for the device's link
        const DWORD n = At(cmd, 4);
        if (cmd.size() < 8 || n > cmd.size() - 8 || n > kMessageMax - kQueueHead) {
          Reply(r.id, kErrorBadCommand, kErrorBadCommand, {});
          return;
        }
        Bytes msg(kQueueHead + n);
        {
          std::lock_guard<std::mutex> g(m);
          pendingData.insert(r.id);
          put_le32(msg.data(), r.id);
          put_le32(msg.data() + 4, kExtensionHandle);
          put_le32(msg.data() + 8, ++sequence);
        }
        put_le32(msg.data() + 12, n);
        if (n) std::memcpy(msg.data() + kQueueHead, cmd.data() + 8, n);
        while (!stop.load()) {
          if (WriteMsgQueue(in, msg.data(), static_cast<DWORD>(msg.size()), 100, 0)) return;
          if (GetLastError() != ERROR_TIMEOUT) break;
        }
        {
          std::lock_guard<std::mutex> g(m);
          pendingData.erase(r.id);
        }
        Reply(r.id, ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_NOT_CONNECTED, {});
        return;
      }
      case 2: {  // open a file
        if (cmd.size() < kCommandSize) {
          result = kErrorBadCommand;
          break;
        }
        const std::u16string path = TextAt(cmd, 4, kPathUnits);
        if (path.empty() || path[0] != u'\\') {  // device paths only
          result = ERROR_FILE_NOT_FOUND;
          break;
        }
        HANDLE f = CreateFileW(path.c_str(), At(cmd, 524), At(cmd, 528), nullptr, At(cmd, 532),
                               At(cmd, 536), nullptr);
        if (f == INVALID_HANDLE_VALUE) {
          result = GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
          break;
        }
        std::lock_guard<std::mutex> g(m);
        const DWORD id = nextId++;
        files[id] = f;
        put_le32(data.data() + 8, id);
        break;
      }
      case 3: {  // close a file
        std::lock_guard<std::mutex> g(m);
        auto it = files.find(At(cmd, 4));
        if (it == files.end()) {
          result = kErrorInvalidHandle;
          break;
        }
        CloseHandle(it->second);
        files.erase(it);
        break;
      }
      case 4: {  // write a piece
        const DWORD n = At(cmd, 8);
        std::lock_guard<std::mutex> g(m);
        auto it = files.find(At(cmd, 4));
        if (it == files.end() || cmd.size() < 12 || n > cmd.size() - 12) {
          result = it == files.end() ? kErrorInvalidHandle : kErrorBadCommand;
          break;
        }
        DWORD put = 0;
        if (!WriteFile(it->second, cmd.data() + 12, n, &put, nullptr)) result = GetLastError();
        put_le32(data.data() + 8, put);
        break;
      }
      case 7: {  // launch "\name"
        if (cmd.size() < kCommandSize) {
          result = kErrorBadCommand;
          break;
        }
        const std::u16string path = TextAt(cmd, 4, kPathUnits);
        std::u16string line = TextAt(cmd, 524, kPathUnits);
        if (path.size() < 2 || path[0] != u'\\' ||
            path.find_first_of(u"\\/:", 1) != std::u16string::npos) {
          result = ERROR_FILE_NOT_FOUND;
          break;
        }
        const std::u16string name = path.substr(1);
        std::u16string full = name + (line.empty() ? u"" : u" " + line);
        std::vector<WCHAR> command(full.begin(), full.end());
        command.push_back(0);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(name.c_str(), command.data(), nullptr, nullptr, FALSE, At(cmd, 1044),
                            nullptr, nullptr, nullptr, &info)) {
          result = GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
          break;
        }
        CloseHandle(info.hThread);
        std::lock_guard<std::mutex> g(m);
        const DWORD id = nextId++;
        processes[id] = info.hProcess;
        put_le32(data.data() + 8, id);
        put_le32(data.data() + 12, 0);
        put_le32(data.data() + 16, info.dwProcessId);
        put_le32(data.data() + 20, info.dwThreadId);
        break;
      }
      case 8: {  // end a launched process
        std::lock_guard<std::mutex> g(m);
        auto it = processes.find(At(cmd, 4));
        if (it == processes.end()) {
          result = kErrorInvalidHandle;
          break;
        }
        TerminateProcess(it->second, 0);
        WaitForSingleObject(it->second, 5000);
        CloseHandle(it->second);
        processes.erase(it);
        break;
      }
      default: result = kErrorBadCommand; break;
    }
    Bytes more;
    PutRecord(more, kTagReplyData, data.data(), static_cast<DWORD>(data.size()));
    Reply(r.id, 0, result, more);
  }

  // A PC that left takes its open files and waiting requests with it, and
  // the device's link hears of it: an alert on "UppRlxIN", after the data
  // already queued there.
  void Disconnected() {
    {
      std::lock_guard<std::mutex> g(m);
      for (auto& [id, h] : files) CloseHandle(h);
      files.clear();
      pendingData.clear();
    }
    uint8_t none = 0;
    while (!stop.load()) {
      if (WriteMsgQueue(in, &none, 0, 100, MSGQUEUE_MSGALERT)) return;
      if (GetLastError() != ERROR_TIMEOUT) return;
    }
  }

  void CableMain() {
    std::vector<uint8_t> buf(kUsbMaxMessage);
    while (!stop.load()) {
      if (!cable.Carrier() && !cable.WaitCarrier(INFINITE)) return;
      DWORD got = 0;
      const DWORD rc = cable.Read(buf.data(), static_cast<DWORD>(buf.size()), &got, INFINITE);
      if (rc == ERROR_DEVICE_NOT_CONNECTED) {
        Disconnected();
        continue;
      }
      if (rc != 0) return;
      if (got == 0) continue;  // a zero-length packet ends a transfer
      Request r;
      if (!ParseRequest(buf.data(), got, r)) continue;
      {
        std::lock_guard<std::mutex> g(m);
        ++answered[r.code];
      }
      switch (r.code) {
        case kCodeOpen:
        case kCodeInstall: OpenOrInstall(r); break;
        case kCodeExecute: Execute(r); break;
        default: Reply(r.id, kErrorBadCommand, kErrorBadCommand, {}); break;
      }
    }
  }

  void QueueMain() {
    std::vector<uint8_t> buf(kMessageMax);
    while (!stop.load()) {
      DWORD got = 0, flags = 0;
      if (!ReadMsgQueue(out, buf.data(), static_cast<DWORD>(buf.size()), &got, 100, &flags)) {
        if (GetLastError() == ERROR_TIMEOUT) continue;
        return;
      }
      if (got < kQueueHead) continue;
      const DWORD id = get_le32(buf.data());
      {
        std::lock_guard<std::mutex> g(m);
        if (!pendingData.erase(id)) continue;  // not a request of ours
      }
      DWORD n = get_le32(buf.data() + 12);
      if (n > got - kQueueHead) n = got - kQueueHead;
      // What the PC's read buffer cannot take is refused whole.
      constexpr DWORD kReplyOverhead = 8 + 12 + 12 + 20 + 8;
      if (n > kMessageMax - kReplyOverhead) {
        Reply(id, kErrorInsufficientBuffer, kErrorInsufficientBuffer, {});
        continue;
      }
      Bytes more;
      PutRecord(more, kTagReplyData, buf.data() + kQueueHead, n);
      Reply(id, 0, 0, more);
    }
  }
};

UppFunctionDriver::UppFunctionDriver() : m_p(std::make_unique<Impl>()) {}

UppFunctionDriver::~UppFunctionDriver() { Stop(); }

bool UppFunctionDriver::Start(const std::string& hostPath) {
  Stop();
  MSGQUEUEOPTIONS o{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 2, kMessageMax, FALSE};
  m_p->in = CreateMsgQueue(u"UppRlxIN", &o);
  o.bReadAccess = TRUE;
  m_p->out = CreateMsgQueue(u"UppRlxOUT", &o);
  if (!m_p->in || !m_p->out || !m_p->cable.Open(hostPath)) {
    Stop();
    return false;
  }
  m_p->stop = false;
  m_p->cableThread = std::thread([this] { m_p->CableMain(); });
  m_p->queueThread = std::thread([this] { m_p->QueueMain(); });
  return true;
}

void UppFunctionDriver::Stop() {
  m_p->stop = true;
  m_p->cable.Cancel();
  if (m_p->cableThread.joinable()) m_p->cableThread.join();
  if (m_p->queueThread.joinable()) m_p->queueThread.join();
  m_p->cable.Close();
  std::lock_guard<std::mutex> g(m_p->m);
  for (auto& [id, h] : m_p->files) CloseHandle(h);
  m_p->files.clear();
  for (auto& [id, h] : m_p->processes) {
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
  }
  m_p->processes.clear();
  m_p->pendingData.clear();
  if (m_p->in) CloseMsgQueue(m_p->in);
  if (m_p->out) CloseMsgQueue(m_p->out);
  m_p->in = m_p->out = nullptr;
}

DWORD UppFunctionDriver::Answered(DWORD code) const {
  std::lock_guard<std::mutex> g(m_p->m);
  auto it = m_p->answered.find(code);
  return it == m_p->answered.end() ? 0 : it->second;
}

}  // namespace ce
