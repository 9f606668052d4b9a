// A program's side of the device host (ce/devicehost.h): each calling
// thread connects once and sends its stream device calls there; handles
// of remote devices are local events mapped to the host's ids.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "ce/devicehost.h"
#include "ce/error.h"
#include "ce/kernel.h"
#include "internal.h"

namespace ce::devicehost {

std::string socket_path() {
  const char* on = std::getenv("TREK_DEVICEHOST");
  const char* broker = std::getenv("CEHOST");
  if (!on || std::strcmp(on, "1") != 0 || !broker || !*broker) return {};
  std::string b = broker;
  const size_t slash = b.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : b.substr(0, slash)) + "/devicehost";
}

void Packet::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
}

void Packet::text(const std::u16string& t) {
  u32(static_cast<uint32_t>(t.size()));
  for (char16_t c : t) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
}

void Packet::data(const void* p, uint32_t n) {
  u32(n);
  if (n) bytes.append(static_cast<const char*>(p), n);
}

uint32_t Reader::u32() {
  if (at + 4 > bytes.size()) {
    bad = true;
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  at += 4;
  return v;
}

std::u16string Reader::text() {
  const uint32_t n = u32();
  if (bad || n > (bytes.size() - at) / 2) {
    bad = true;
    return {};
  }
  std::u16string t;
  for (uint32_t i = 0; i < n; ++i, at += 2)
    t.push_back(static_cast<char16_t>(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)));
  return t;
}

std::string Reader::data() {
  const uint32_t n = u32();
  if (bad || n > bytes.size() - at) {
    bad = true;
    return {};
  }
  std::string d = bytes.substr(at, n);
  at += n;
  return d;
}

}  // namespace ce::devicehost

namespace ce::detail {
namespace {

using namespace ce::devicehost;

struct Connection {
  int fd = -1;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

// The calling thread's connection; -1 when the host cannot be reached.
int ThreadConnection() {
  thread_local Connection c;
  if (c.fd >= 0) return c.fd;
  const std::string path = socket_path();
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  // The host starts just before the programs that use it: wait for it.
  for (int i = 0; i < 100; ++i) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      c.fd = fd;
      return fd;
    }
    ::usleep(50000);
  }
  ::close(fd);
  return -1;
}

// Sends a request and takes its answer; false when the host is gone.
bool Call(const Packet& request, std::string& answer) {
  const int fd = ThreadConnection();
  if (fd < 0) return false;
  if (::send(fd, request.bytes.data(), request.bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.bytes.size()))
    return false;
  for (;;) {
    const ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) return false;
    answer.resize(static_cast<size_t>(size));
    return ::recv(fd, answer.data(), answer.size(), 0) == size;
  }
}

struct Remote {
  std::mutex m;
  std::map<HANDLE, uint32_t> ids;
};

Remote& remote() {
  static auto* r = new Remote;
  return *r;
}

bool IdOf(HANDLE h, uint32_t& id) {
  std::lock_guard lk(remote().m);
  auto it = remote().ids.find(h);
  if (it == remote().ids.end()) return false;
  id = it->second;
  return true;
}

BOOL Gone() {
  SetLastError(ERROR_DEV_NOT_EXIST);
  return FALSE;
}

BOOL RemoteControl(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* returned, bool& handled) {
  uint32_t id;
  handled = IdOf(h, id);
  if (!handled) return FALSE;
  Packet p;
  p.u32(kControl);
  p.u32(id);
  p.u32(code);
  p.u32(out ? outSize : 0);
  p.u32((in ? 1u : 0u) | (out ? 2u : 0u) | (returned ? 4u : 0u));
  p.data(in, in ? inSize : 0);
  std::string answer;
  if (!Call(p, answer)) return Gone();
  Reader r(answer);
  const BOOL ok = static_cast<BOOL>(r.u32());
  const DWORD error = r.u32();
  const DWORD n = r.u32();
  const std::string bytes = r.data();
  if (r.bad) return Gone();
  if (out && bytes.size() <= outSize) std::memcpy(out, bytes.data(), bytes.size());
  if (returned) *returned = n;
  SetLastError(error);
  return ok;
}

BOOL RemoteRead(HANDLE h, void* buffer, DWORD length, DWORD* done, bool& handled) {
  uint32_t id;
  handled = IdOf(h, id);
  if (!handled) return FALSE;
  Packet p;
  p.u32(kRead);
  p.u32(id);
  p.u32(length);
  std::string answer;
  if (!Call(p, answer)) return Gone();
  Reader r(answer);
  const BOOL ok = static_cast<BOOL>(r.u32());
  const DWORD error = r.u32();
  const std::string bytes = r.data();
  if (r.bad || bytes.size() > length) return Gone();
  std::memcpy(buffer, bytes.data(), bytes.size());
  if (done) *done = static_cast<DWORD>(bytes.size());
  SetLastError(error);
  return ok;
}

BOOL RemoteWrite(HANDLE h, const void* buffer, DWORD length, DWORD* done, bool& handled) {
  uint32_t id;
  handled = IdOf(h, id);
  if (!handled) return FALSE;
  Packet p;
  p.u32(kWrite);
  p.u32(id);
  p.data(buffer, length);
  std::string answer;
  if (!Call(p, answer)) return Gone();
  Reader r(answer);
  const BOOL ok = static_cast<BOOL>(r.u32());
  const DWORD error = r.u32();
  const DWORD n = r.u32();
  if (r.bad) return Gone();
  if (done) *done = n;
  SetLastError(error);
  return ok;
}

void RemoteClose(HANDLE h) {
  uint32_t id;
  {
    std::lock_guard lk(remote().m);
    auto it = remote().ids.find(h);
    if (it == remote().ids.end()) return;
    id = it->second;
    remote().ids.erase(it);
  }
  Packet p;
  p.u32(kClose);
  p.u32(id);
  std::string answer;
  Call(p, answer);
}

void InstallRemoteHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    DeviceIoHooks io{};
    io.read = RemoteRead;
    io.write = RemoteWrite;
    io.close = RemoteClose;
    add_fixed_device_hooks(io, RemoteControl);
  });
}

bool RemoteHas(const WCHAR* name) {
  std::u16string family;
  for (const WCHAR* p = name; *p && !(*p >= u'0' && *p <= u'9') && *p != u':'; ++p)
    family += (*p >= u'a' && *p <= u'z') ? static_cast<char16_t>(*p - 32) : *p;
  Packet p;
  p.u32(kHas);
  p.text(family);
  std::string answer;
  if (!Call(p, answer)) return false;
  Reader r(answer);
  return r.u32() == 1 && !r.bad;
}

}  // namespace

bool local_stream_open(const WCHAR* name, DWORD access, DWORD share, HANDLE& out);

bool remote_register_service(const WCHAR* prefix, const WCHAR* dll, DWORD context) {
  if (socket_path().empty()) return false;
  Packet p;
  p.u32(kRegister);
  p.text(prefix);
  p.text(dll);
  p.u32(context);
  std::string answer;
  if (!Call(p, answer)) return false;
  Reader r(answer);
  const uint32_t ok = r.u32();
  const DWORD error = r.u32();
  if (r.bad) return false;
  if (!ok) SetLastError(error);
  return ok != 0;
}

bool stream_open(const WCHAR* name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                 HANDLE& out) {
  if (!socket_path().empty() && RemoteHas(name)) {
    Packet p;
    p.u32(kOpen);
    p.text(name);
    p.u32(access);
    p.u32(share);
    p.u32(disposition);
    p.u32(flags);
    std::string answer;
    out = INVALID_HANDLE_VALUE;
    if (!Call(p, answer)) {
      SetLastError(ERROR_DEV_NOT_EXIST);
      return true;
    }
    Reader r(answer);
    const uint32_t id = r.u32();
    const DWORD error = r.u32();
    if (r.bad || !id) {
      SetLastError(r.bad ? ERROR_DEV_NOT_EXIST : error);
      return true;
    }
    InstallRemoteHooks();
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!h) return true;
    std::lock_guard lk(remote().m);
    remote().ids[h] = id;
    out = h;
    return true;
  }
  return local_stream_open(name, access, share, out);
}

}  // namespace ce::detail
