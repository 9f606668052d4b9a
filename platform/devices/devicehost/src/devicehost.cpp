// devicehost: the device manager of an emulated device. Programs started
// with TREK_DEVICEHOST=1 under the broker send their stream driver calls
// here (ce/devicehost.h): a driver registered by any program is loaded in
// this process once (RegisterService), and every open, control request,
// read, write and close runs on a worker thread bound to the calling
// thread's connection. Drivers named without a folder are looked for in
// TREK_DRIVER_DIR when it is set.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ce/devicehost.h>
#include <ce/deviceio.h>
#include <ce/kernel.h>
#include <ce/module.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ce::devicehost;

// The mutex guards the tables and the id counter, and is held only while they are touched. No
// driver call runs under it, so a request that blocks in a driver leaves the other connections
// running.
struct Host {
  std::mutex m;
  std::map<uint32_t, HANDLE> handles;
  std::set<std::u16string> families;
  // Ids start at 1 because an open answers id 0 when it failed.
  uint32_t next = 1;
};

// Allocated once and not freed, so worker threads still running while the process exits keep a
// valid object.
Host& host() {
  static auto* h = new Host;
  return *h;
}

// Reduces a device name or a registered prefix to one key: ASCII letters in upper case, cut at the
// first digit or colon. "shl0:" and "SHL" both give "SHL", which lets kHas match a full name
// against what kRegister stored.
std::u16string Family(const std::u16string& name) {
  std::u16string f;
  for (char16_t c : name) {
    if ((c >= u'0' && c <= u'9') || c == u':') break;
    f += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
  return f;
}

HANDLE HandleOf(uint32_t id) {
  std::lock_guard lk(host().m);
  auto it = host().handles.find(id);
  return it == host().handles.end() ? nullptr : it->second;
}

std::string Answer(const std::string& request) {
  Reader r(request);
  Packet a;
  const uint32_t op = r.u32();
  switch (op) {
    case kHas: {
      const std::u16string family = Family(r.text());
      std::lock_guard lk(host().m);
      a.u32(host().families.count(family) ? 1 : 0);
      break;
    }
    case kRegister: {
      const std::u16string prefix = r.text(), dll = r.text();
      const uint32_t context = r.u32();
      // A worker thread serves many requests, so the last error is cleared first; otherwise an
      // error left by an earlier request could be sent back with this one.
      SetLastError(0);
      HANDLE service = r.bad ? nullptr : RegisterService(prefix.c_str(), 0, dll.c_str(), context);
      // Taken before CloseHandle below, which may set the last error itself.
      const DWORD error = GetLastError();
      if (service) {
        CloseHandle(service);
        std::lock_guard lk(host().m);
        host().families.insert(Family(prefix));
      }
      a.u32(service ? 1 : 0);
      a.u32(error);
      break;
    }
    case kOpen: {
      const std::u16string name = r.text();
      // Declarators are evaluated from left to right, so the fields leave the reader in the order
      // in which the caller packed them.
      const uint32_t access = r.u32(), share = r.u32(), disposition = r.u32(), flags = r.u32();
      SetLastError(0);
      HANDLE h =
          r.bad ? INVALID_HANDLE_VALUE
                : CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
      const DWORD error = GetLastError();
      uint32_t id = 0;
      // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null. Only a real handle gets
      // an id.
      if (h != INVALID_HANDLE_VALUE) {
        std::lock_guard lk(host().m);
        id = host().next++;
        host().handles[id] = h;
      }
      a.u32(id);
      a.u32(error);
      break;
    }
    case kControl: {
      // The flag bits say which pointers the caller passed: 1 input, 2 output, 4 returned count.
      // With flags 6 the driver gets a null input but a buffer and a count; the sizes are passed
      // on unchanged either way.
      const uint32_t id = r.u32(), code = r.u32(), outSize = r.u32(), flags = r.u32();
      std::string in = r.data();
      HANDLE h = HandleOf(id);
      std::vector<uint8_t> out(outSize);
      DWORD returned = 0;
      SetLastError(0);
      const BOOL ok = h && !r.bad ? DeviceIoControl(h, code, (flags & 1) ? in.data() : nullptr,
                                                    static_cast<DWORD>(in.size()),
                                                    (flags & 2) ? out.data() : nullptr, outSize,
                                                    (flags & 4) ? &returned : nullptr, nullptr)
                                  : FALSE;
      // With an unknown id no driver ran and the last error is still the 0 set above, so the error
      // is named here.
      const DWORD error = h ? GetLastError() : ERROR_INVALID_HANDLE;
      a.u32(ok);
      a.u32(error);
      a.u32(returned);
      // The whole buffer goes back even when the call failed, with zeros where the driver wrote
      // nothing.
      a.data(out.data(), (flags & 2) ? outSize : 0);
      break;
    }
    case kRead: {
      const uint32_t id = r.u32(), length = r.u32();
      HANDLE h = HandleOf(id);
      std::string buf(length, '\0');
      DWORD done = 0;
      SetLastError(0);
      const BOOL ok = h && !r.bad ? ReadFile(h, buf.data(), length, &done, nullptr) : FALSE;
      a.u32(ok);
      a.u32(h ? GetLastError() : ERROR_INVALID_HANDLE);
      // Only the bytes really read are sent, and a failed read sends an empty field.
      a.data(buf.data(), ok ? done : 0);
      break;
    }
    case kWrite: {
      const uint32_t id = r.u32();
      const std::string bytes = r.data();
      HANDLE h = HandleOf(id);
      DWORD done = 0;
      SetLastError(0);
      const BOOL ok =
          h && !r.bad ? WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)
                      : FALSE;
      a.u32(ok);
      a.u32(h ? GetLastError() : ERROR_INVALID_HANDLE);
      a.u32(done);
      break;
    }
    case kClose: {
      const uint32_t id = r.u32();
      HANDLE h = nullptr;
      {
        std::lock_guard lk(host().m);
        auto it = host().handles.find(id);
        if (it != host().handles.end()) {
          h = it->second;
          // Taking the id out under the lock means that of two closes for the same id only one
          // reaches CloseHandle; the other answers 0. The close itself runs after the lock is
          // released.
          host().handles.erase(it);
        }
      }
      a.u32(h && CloseHandle(h) ? 1 : 0);
      break;
    }
    default:
      a.u32(0);
      a.u32(ERROR_INVALID_PARAMETER);
      break;
  }
  return a.bytes;
}

// One caller thread's connection: requests answered in order until it goes.
DWORD Serve(LPVOID param) {
  // The descriptor travels inside the pointer value, so there is nothing to free; this thread owns
  // it and closes it at the end.
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(param));
  std::string request;
  for (;;) {
    // A seqpacket socket keeps message boundaries. Peeking with MSG_TRUNC returns the full length
    // of the next message without taking it, so a 40-byte request gives 40 and the buffer can be
    // sized before the real read. A size of 0 means the caller has gone.
    const ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) break;
    request.resize(static_cast<size_t>(size));
    if (::recv(fd, request.data(), request.size(), 0) != size) break;
    const std::string answer = Answer(request);
    // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would by default
    // end the process and with it every other connection.
    if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(answer.size()))
      break;
  }
  ::close(fd);
  return 0;
}

}  // namespace

int main() {
  const std::string path = socket_path();
  // The path needs room for its terminating zero, which the copy into sun_path below includes.
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
    std::fprintf(stderr, "devicehost: no device to serve (TREK_DEVICEHOST=1 under cehostd)\n");
    return 1;
  }
  // Its own calls are the local ones: no asking itself.
  ::unsetenv("TREK_DEVICEHOST");
  if (const char* drivers = std::getenv("TREK_DRIVER_DIR"); drivers && *drivers)
    ce::set_system_dir(drivers, true);
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  const std::string partial = path + ".new";
  sockaddr_un b = a;
  std::memcpy(b.sun_path, partial.c_str(), std::min(partial.size() + 1, sizeof b.sun_path));
  ::unlink(partial.c_str());
  // Bound under a temporary name and renamed: a program that finds the
  // socket finds it listening.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0 ||
      ::listen(listener, 64) != 0 || ::rename(partial.c_str(), path.c_str()) != 0) {
    std::perror("devicehost");
    return 1;
  }
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted accept is tried again; another error ends the loop and removes the socket
      // file.
      if (errno == EINTR) continue;
      break;
    }
    HANDLE t = CreateThread(nullptr, 0, Serve, reinterpret_cast<LPVOID>(static_cast<intptr_t>(fd)),
                            0, nullptr);
    // Closing the handle does not stop the thread, which runs on until its connection ends.
    if (t) CloseHandle(t);
  }
  ::unlink(path.c_str());
  return 0;
}
