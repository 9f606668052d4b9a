// Serial ports on host terminals, replay files and byte-less stand-ins. Each
// open makes an unnamed event whose handle stands for the open port, so the
// handle is a kernel object like any other; the core passes ReadFile,
// WriteFile and CloseHandle on it back here. Reads poll the terminal in
// short slices so that a purge, a new mask or a close is seen at once.
// The internals are not in an anonymous namespace on purpose: a library
// loaded by name that carries its own copy of this file binds to the
// program's copy (one port table per process), as for the calls themselves.
#include "ce/serial.h"

#include "ce/devicewide.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "ce/cable.h"
#include "ce/clock.h"
#include "ce/error.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/utf.h"
#include "ce/wstr.h"

namespace ce::serial_impl {

constexpr int kSliceMs = 10;

enum class Kind { StandIn, Terminal, Replay, Cable };

// How a replay file hands out its bytes: all at once, no faster than the
// line speed of the port's DCB, or line by line at the NMEA time stamps.
enum class Pace { None, Baud, Stamps };

// A replayed line: the offset just past it and when it is due, in
// milliseconds after the port was opened.
struct DueLine {
  size_t end;
  uint64_t dueMs;
};

// Bytes read ahead of the reader. A read takes from the front by moving
// an offset (erasing the front at every read costs the whole backlog, a
// replayed drive's backlog many times over); the taken front is dropped
// once it is at least half the buffer.
class RxBuffer {
 public:
  bool empty() const { return head_ == bytes_.size(); }
  size_t size() const { return bytes_.size() - head_; }
  void append(const char* p, size_t n) { bytes_.append(p, n); }
  void append(const std::string& s, size_t pos, size_t n) { bytes_.append(s, pos, n); }
  bool contains(char c) const { return bytes_.find(c, head_) != std::string::npos; }
  void clear() {
    bytes_.clear();
    head_ = 0;
  }
  // Copies n bytes (n <= size()) to out and takes them.
  void take(char* out, size_t n) {
    bytes_.copy(out, n, head_);
    head_ += n;
    if (head_ == bytes_.size()) {
      clear();
    } else if (head_ >= bytes_.size() - head_) {
      bytes_.erase(0, head_);
      head_ = 0;
    }
  }

 private:
  std::string bytes_;
  size_t head_ = 0;
};

struct Port {
  std::u16string key;
  Kind kind = Kind::StandIn;
  int fd = -1;
  std::string replay;  // whole replay file
  size_t replayPos = 0;
  // Paced replay (clock_now_ms, so tests run it on the virtual clock). Fixed
  // at open but for the members below m.
  Pace pace = Pace::None;
  uint64_t paceStart = 0;
  std::vector<DueLine> dueLines;  // Stamps
  std::mutex m;                   // guards the members below
  uint64_t paceLast = 0;          // Baud: when the credit was last topped up
  uint64_t paceCredit = 0;        // Baud: half-bit milliseconds not yet spent
  size_t paceReleased = 0;        // bytes the line has delivered so far
  size_t nextDue = 0;             // Stamps: first line not yet due
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
  DWORD mask = 0;
  RxBuffer pending;               // bytes read ahead by WaitCommEvent
  std::atomic<uint32_t> wake{0};  // bumped by SetCommMask, RXABORT, close
  // Cable ends: the carrier the far side reports, a count of its changes
  // and the count last reported as EV_RLSD.
  bool carrier = false;
  uint32_t lineChanges = 0;
  uint32_t rlsdSeen = 0;
  std::atomic<bool> hungUp{false};
  // A terminal's read holds bytes it took off the line and waits for its
  // time-outs (host time): the device counts as busy (ce::dev::mark_busy).
  std::atomic<bool> handling{false};
  void Handled() {
    if (handling.exchange(false)) ce::dev::mark_busy(-1);
  }
  ~Port() {
    Handled();
    if (fd >= 0) {
      if (kind == Kind::Terminal) ::ioctl(fd, TIOCNXCL);
      ::close(fd);
    }
  }
};

struct Registry {
  std::mutex lock;
  std::map<std::u16string, ce::SerialStandInPort> standIns;
  std::map<std::u16string, std::string> maps;
  std::map<HANDLE, std::shared_ptr<Port>> open;
};

Registry& reg() {
  static Registry* r = new Registry;
  return *r;
}

std::u16string Key(const WCHAR* name) {
  std::u16string k(name);
  for (auto& c : k) c = ce_towupper(c);
  return k;
}

std::shared_ptr<Port> PortOf(HANDLE h) {
  std::lock_guard<std::mutex> g(reg().lock);
  auto it = reg().open.find(h);
  return it == reg().open.end() ? nullptr : it->second;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The host path a port name maps to: the explicit mapping, else TREK_COMn.
std::string MappedPath(const std::u16string& key) {
  {
    std::lock_guard<std::mutex> g(reg().lock);
    auto it = reg().maps.find(key);
    if (it != reg().maps.end()) return it->second;
  }
  std::string name = ce::to_utf8(key);
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return {};
  std::string digits;
  for (size_t i = 3; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) digits += name[i];
  if (digits.empty()) return {};
  const char* v = std::getenv(("TREK_COM" + digits).c_str());
  return v ? std::string(v) : std::string();
}

speed_t SpeedOf(DWORD baud, bool& ok) {
  ok = true;
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: ok = false; return B0;
  }
}

// DCB to termios: raw bytes, receiver on, no modem-line handshakes and no
// XON/XOFF (the device's receiver has neither).
bool ApplyDcb(int fd, const DCB& d) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0 || !ce::serial_termios_from_dcb(d, t)) return false;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // Modem lines: a pty has none, so failures here are not errors.
  int up = 0, down = 0;
  (d.fDtrControl == DTR_CONTROL_DISABLE ? down : up) |= TIOCM_DTR;
  (d.fRtsControl == RTS_CONTROL_DISABLE ? down : up) |= TIOCM_RTS;
  if (up) ::ioctl(fd, TIOCMBIS, &up);
  if (down) ::ioctl(fd, TIOCMBIC, &down);
  return true;
}

}  // namespace ce::serial_impl

bool ce::serial_termios_from_dcb(const DCB& d, termios& t) {
  using namespace ce::serial_impl;
  ::cfmakeraw(&t);
  bool ok = false;
  speed_t sp = SpeedOf(d.BaudRate, ok);
  if (!ok) return false;
  ::cfsetispeed(&t, sp);
  ::cfsetospeed(&t, sp);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
  t.c_cflag |= CLOCAL | CREAD;
  switch (d.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: return false;
  }
  switch (d.Parity) {
    case NOPARITY: break;
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: return false;
  }
  switch (d.StopBits) {
    case ONESTOPBIT: break;
    case ONE5STOPBITS:  // a terminal has no 1.5: the nearest is 2
    case TWOSTOPBITS: t.c_cflag |= CSTOPB; break;
    default: return false;
  }
  if (d.fParity && d.Parity != NOPARITY) t.c_iflag |= INPCK;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return true;
}

namespace ce::serial_impl {

// Half bits on the line per byte: start bit, data, parity, stop bits.
uint64_t FrameHalfBits(const DCB& d) {
  const uint64_t data = d.ByteSize ? d.ByteSize : 8;
  const uint64_t parity = d.Parity != NOPARITY ? 1 : 0;
  const uint64_t stop = d.StopBits == TWOSTOPBITS ? 4 : d.StopBits == ONE5STOPBITS ? 3 : 2;
  return 2 * (1 + data + parity) + stop;
}

// How much of a replay file the line has delivered by now. Under port.m.
size_t Released(Port& p) {
  if (p.pace == Pace::None) return p.replay.size();
  const uint64_t now = ce::clock_now_ms();
  if (p.pace == Pace::Baud) {
    // The credit is topped up at the speed of the moment, so a port set
    // to another speed after open runs at the new one from then on.
    if (now > p.paceLast) p.paceCredit += (now - p.paceLast) * p.dcb.BaudRate * 2;
    p.paceLast = now;
    const uint64_t frame = FrameHalfBits(p.dcb) * 1000;
    const uint64_t bytes = p.paceCredit / frame;
    p.paceCredit -= bytes * frame;
    p.paceReleased =
        static_cast<size_t>(std::min<uint64_t>(p.replay.size(), p.paceReleased + bytes));
  } else {
    const uint64_t elapsed = now > p.paceStart ? now - p.paceStart : 0;
    while (p.nextDue < p.dueLines.size() && p.dueLines[p.nextDue].dueMs <= elapsed)
      p.paceReleased = p.dueLines[p.nextDue++].end;
  }
  return p.paceReleased;
}

// Moves whatever the port has now into pending (terminal: non-blocking
// read; replay: the next stretch of the file). Under port.m.
void Fill(Port& p) {
  if (p.kind == Kind::Terminal) {
    char buf[512];
    for (;;) {
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n > 0) {
        p.pending.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // EAGAIN: nothing more; 0 or EIO: the other side hung up
    }
  } else if (p.kind == Kind::Cable && !p.hungUp) {
    static thread_local uint8_t buf[ce::cable::kMaxPacket + 1];
    for (;;) {
      ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {  // the cable went away: no carrier from now on
        if (p.carrier) ++p.lineChanges;
        p.carrier = false;
        p.hungUp = true;  // the descriptor stays until close: writers may hold it
        break;
      }
      if (buf[0] == ce::cable::kData) {
        p.pending.append(reinterpret_cast<const char*>(buf + 1), static_cast<size_t>(n - 1));
      } else if (buf[0] == ce::cable::kLinesIn && n >= 2) {
        const bool on = (buf[1] & ce::cable::kLineCarrier) != 0;
        if (on != p.carrier) ++p.lineChanges;
        p.carrier = on;
      }
    }
  } else if (p.kind == Kind::Replay && p.replayPos < p.replay.size()) {
    const size_t upto = Released(p);
    if (upto <= p.replayPos) return;
    size_t n = std::min<size_t>(512, upto - p.replayPos);
    p.pending.append(p.replay, p.replayPos, n);
    p.replayPos += n;
  }
}

void WaitSlice(Port& p, int ms) {
  if (p.kind == Kind::Terminal || (p.kind == Kind::Cable && !p.hungUp)) {
    pollfd f{p.fd, POLLIN, 0};
    if (::poll(&f, 1, ms) > 0 && !(f.revents & (POLLHUP | POLLERR))) return;
  }
  ::usleep(static_cast<useconds_t>(ms) * 1000);
}

// TREK_COMn_PACE for port COMn: "baud" or "time"; else no pacing.
Pace PaceSetting(const std::u16string& key) {
  std::string name = ce::to_utf8(key);
  if (name.compare(0, 3, "COM") != 0) return Pace::None;
  std::string digits;
  for (size_t i = 3; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) digits += name[i];
  if (digits.empty()) return Pace::None;
  const char* v = std::getenv(("TREK_COM" + digits + "_PACE").c_str());
  if (!v) return Pace::None;
  const std::string mode(v);
  return mode == "baud" ? Pace::Baud : mode == "time" ? Pace::Stamps : Pace::None;
}

// The UTC time of an NMEA sentence that carries one (GGA, RMC, GNS, ZDA:
// field 1; GLL: field 5), in milliseconds of the day; -1 for any other line.
int64_t StampOf(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.size() < 7 || line[0] != '$') return -1;
  const std::string_view type = line.substr(3, 3);
  int field;
  if (type == "GGA" || type == "RMC" || type == "GNS" || type == "ZDA")
    field = 1;
  else if (type == "GLL")
    field = 5;
  else
    return -1;
  size_t at = 0;
  for (int i = 0; i < field; ++i) {
    at = line.find(',', at);
    if (at == std::string_view::npos) return -1;
    ++at;
  }
  const std::string_view f = line.substr(at);
  auto digit = [&](size_t i) { return i < f.size() && f[i] >= '0' && f[i] <= '9'; };
  for (size_t i = 0; i < 6; ++i)
    if (!digit(i)) return -1;
  auto two = [&](size_t i) { return (f[i] - '0') * 10 + (f[i + 1] - '0'); };
  const int hh = two(0), mm = two(2), ss = two(4);
  if (hh > 23 || mm > 59 || ss > 60) return -1;
  int64_t ms = ((hh * 60 + mm) * 60 + ss) * 1000LL;
  if (f.size() > 6 && f[6] == '.') {
    int64_t scale = 100;
    for (size_t i = 7; digit(i) && scale; ++i, scale /= 10) ms += (f[i] - '0') * scale;
  }
  return ms;
}

// When each line of a recorded NMEA file is due: the first stamp at open,
// each later one as far after it as its stamp says (a stamp far below the
// one before is the next day; one below the first is due at open), lines
// without a stamp with the line before. Lines go in file order, so a line
// stamped a little early waits for those ahead of it. Empty when no line
// has a stamp.
std::vector<DueLine> DueLines(const std::string& file) {
  constexpr int64_t kDay = 86400000;
  std::vector<DueLine> lines;
  int64_t first = -1, last = 0, day = 0;
  uint64_t due = 0;
  for (size_t at = 0; at < file.size();) {
    size_t end = file.find('\n', at);
    end = end == std::string::npos ? file.size() : end + 1;
    const int64_t stamp = StampOf(std::string_view(file).substr(at, end - at));
    if (stamp >= 0) {
      if (first < 0) {
        first = last = stamp;
      } else {
        if (stamp + day < last - kDay / 2) day += kDay;
        last = stamp + day;
        due = static_cast<uint64_t>(std::max<int64_t>(0, last - first));
      }
    }
    lines.push_back({end, due});
    at = end;
  }
  if (first < 0) lines.clear();
  return lines;
}

HANDLE OpenPort(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  auto p = std::make_shared<Port>();
  p->key = Key(name);
  const std::string path = MappedPath(p->key);
  {
    std::lock_guard<std::mutex> g(reg().lock);
    for (auto& [h, open] : reg().open) {
      if (open->key == p->key) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
    }
    if (path.empty() && !reg().standIns.count(p->key)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  p->dcb.DCBlength = sizeof(DCB);
  p->dcb.BaudRate = 9600;
  p->dcb.fBinary = 1;
  p->dcb.ByteSize = 8;
  if (!path.empty()) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    if (S_ISSOCK(st.st_mode)) {
      p->kind = Kind::Cable;
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      if (path.size() >= sizeof addr.sun_path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      path.copy(addr.sun_path, path.size());
      p->fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
      if (p->fd < 0 || ::connect(p->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
    } else if (S_ISCHR(st.st_mode)) {
      p->kind = Kind::Terminal;
      p->fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (p->fd < 0) {
        SetLastError(errno == EBUSY ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      if (::ioctl(p->fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      ApplyDcb(p->fd, p->dcb);
    } else {
      p->kind = Kind::Replay;
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      std::ostringstream all;
      all << in.rdbuf();
      p->replay = all.str();
      p->pace = PaceSetting(p->key);
      if (p->pace == Pace::Stamps) {
        p->dueLines = DueLines(p->replay);
        if (p->dueLines.empty()) p->pace = Pace::Baud;  // binary or unstamped: the line speed
      }
      p->paceStart = p->paceLast = ce::clock_now_ms();
    }
  }
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard<std::mutex> g(reg().lock);
  reg().open[h] = p;
  auto s = reg().standIns.find(p->key);
  if (p->kind == Kind::StandIn && s != reg().standIns.end()) ++s->second.opens;
  return h;
}

BOOL ReadPort(HANDLE h, void* buffer, DWORD length, DWORD* done, bool& handled) {
  auto p = PortOf(h);
  if (!p) {
    handled = false;
    return FALSE;
  }
  DWORD got = 0;
  char* out = static_cast<char*>(buffer);
  const uint32_t wake = p->wake.load();
  COMMTIMEOUTS to;
  {
    std::lock_guard<std::mutex> g(p->m);
    to = p->timeouts;
  }
  const bool immediate = to.ReadIntervalTimeout == MAXDWORD && to.ReadTotalTimeoutMultiplier == 0 &&
                         to.ReadTotalTimeoutConstant == 0;
  // Interval and multiplier both MAXDWORD: back as soon as any byte is
  // there, else after the constant.
  const bool anyByte = to.ReadIntervalTimeout == MAXDWORD &&
                       to.ReadTotalTimeoutMultiplier == MAXDWORD &&
                       to.ReadTotalTimeoutConstant != 0 && to.ReadTotalTimeoutConstant != MAXDWORD;
  const uint64_t total = anyByte ? to.ReadTotalTimeoutConstant
                                 : static_cast<uint64_t>(to.ReadTotalTimeoutMultiplier) * length +
                                       to.ReadTotalTimeoutConstant;
  bool live = p->kind == Kind::Terminal || p->kind == Kind::Cable;
  const int64_t start = NowMs();
  int64_t lastByte = start;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(p->m);
      if (p->pending.size() < length - got) Fill(*p);
      const size_t n = std::min<size_t>(p->pending.size(), length - got);
      if (n) {
        p->pending.take(out + got, n);
        got += static_cast<DWORD>(n);
        lastByte = NowMs();
        if (p->kind == Kind::Terminal && !p->handling.exchange(true)) ce::dev::mark_busy(1);
      }
      // A paced replay waits for its bytes as a receiver's line would.
      if (p->kind == Kind::Replay)
        live = p->pace != Pace::None && (p->replayPos < p->replay.size() || !p->pending.empty());
    }
    if (got == length || immediate || !live || (anyByte && got)) break;
    if (p->wake.load() != wake) break;
    if (p->kind == Kind::Cable) {
      std::lock_guard<std::mutex> g(p->m);
      if (!p->carrier) break;
    }
    const int64_t now = NowMs();
    if (total && now - start >= static_cast<int64_t>(total)) break;
    const bool interval = got && to.ReadIntervalTimeout && to.ReadIntervalTimeout != MAXDWORD;
    if (interval && now - lastByte >= static_cast<int64_t>(to.ReadIntervalTimeout)) break;
    // Wake at whichever time-out comes first, not a whole slice later: a
    // reader with a short interval gets its line as soon as the line ends.
    int64_t wait = kSliceMs;
    if (total) wait = std::min<int64_t>(wait, start + static_cast<int64_t>(total) - now);
    if (interval)
      wait = std::min<int64_t>(wait, lastByte + static_cast<int64_t>(to.ReadIntervalTimeout) - now);
    WaitSlice(*p, static_cast<int>(std::max<int64_t>(wait, 1)));
  }
  p->Handled();
  if (done) *done = got;
  return TRUE;
}

// Sends one packet, waiting (bounded) while the socket is full; false when
// the cable is gone or stays full.
bool SendCablePacket(int fd, const uint8_t* packet, size_t n) {
  const int64_t start = NowMs();
  for (;;) {
    ssize_t r = ::send(fd, packet, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r == static_cast<ssize_t>(n)) return true;
    if (r < 0 && errno == EINTR) continue;
    if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (NowMs() - start >= 10000) return false;
    pollfd f{fd, POLLOUT, 0};
    ::poll(&f, 1, kSliceMs);
  }
}

BOOL WriteCable(Port& p, const void* buffer, DWORD length, DWORD* done) {
  const int fd = p.fd;  // fixed from open to close
  std::vector<uint8_t> packet;
  const auto* in = static_cast<const uint8_t*>(buffer);
  DWORD sent = 0;
  while (fd >= 0 && sent < length) {
    const DWORD n = std::min<DWORD>(length - sent, ce::cable::kMaxPacket);
    packet.assign(1, ce::cable::kData);
    packet.insert(packet.end(), in + sent, in + sent + n);
    if (!SendCablePacket(fd, packet.data(), packet.size())) break;
    sent += n;
  }
  if (done) *done = sent;
  if (sent < length) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL WritePort(HANDLE h, const void* buffer, DWORD length, DWORD* done, bool& handled) {
  auto p = PortOf(h);
  if (!p) {
    handled = false;
    return FALSE;
  }
  if (p->kind == Kind::Cable) return WriteCable(*p, buffer, length, done);
  if (p->kind != Kind::Terminal) {  // replay and stand-in ports take and drop
    if (done) *done = length;
    return TRUE;
  }
  COMMTIMEOUTS to;
  {
    std::lock_guard<std::mutex> g(p->m);
    to = p->timeouts;
  }
  uint64_t total =
      static_cast<uint64_t>(to.WriteTotalTimeoutMultiplier) * length + to.WriteTotalTimeoutConstant;
  if (!total) total = 10000;  // no write time-out: still never stuck for ever
  const int64_t start = NowMs();
  const char* in = static_cast<const char*>(buffer);
  DWORD sent = 0;
  while (sent < length) {
    ssize_t n = ::write(p->fd, in + sent, length - sent);
    if (n > 0) {
      sent += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (done) *done = sent;
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    if (NowMs() - start >= static_cast<int64_t>(total)) break;
    pollfd f{p->fd, POLLOUT, 0};
    ::poll(&f, 1, kSliceMs);
  }
  if (done) *done = sent;
  if (sent < length) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

void ClosePort(HANDLE h) {
  std::shared_ptr<Port> p;
  {
    std::lock_guard<std::mutex> g(reg().lock);
    auto it = reg().open.find(h);
    if (it == reg().open.end()) return;
    p = it->second;
    reg().open.erase(it);
  }
  p->wake.fetch_add(1);  // a reader or waiter on another thread returns
}

void InstallHooks() {
  ce::set_device_open_hook(OpenPort);
  ce::set_device_io_hooks(ce::DeviceIoHooks{ReadPort, WritePort, ClosePort});
}

const bool g_installed = (InstallHooks(), true);

template <class F>
BOOL WithPort(HANDLE h, F f) {
  auto p = PortOf(h);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return f(*p);
}

}  // namespace ce::serial_impl

using namespace ce::serial_impl;

BOOL GetCommState(HANDLE port, LPDCB dcb) {
  return WithPort(port, [&](Port& p) -> BOOL {
    if (!dcb) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (p.kind == Kind::StandIn) {
      std::lock_guard<std::mutex> g(reg().lock);
      auto s = reg().standIns.find(p.key);
      if (s == reg().standIns.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      if (s->second.failGetState) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
      }
      *dcb = s->second.dcb;
      return TRUE;
    }
    std::lock_guard<std::mutex> g(p.m);
    *dcb = p.dcb;
    return TRUE;
  });
}

BOOL SetCommState(HANDLE port, const DCB* dcb) {
  return WithPort(port, [&](Port& p) -> BOOL {
    if (!dcb || dcb->BaudRate == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (p.kind == Kind::StandIn) {
      std::lock_guard<std::mutex> g(reg().lock);
      auto s = reg().standIns.find(p.key);
      if (s != reg().standIns.end()) s->second.dcb = *dcb;
      return TRUE;
    }
    std::lock_guard<std::mutex> g(p.m);
    if (p.kind == Kind::Terminal && !ApplyDcb(p.fd, *dcb)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (p.kind == Kind::Replay) Released(p);  // the time so far went at the old speed
    p.dcb = *dcb;
    return TRUE;
  });
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  return WithPort(port, [&](Port& p) -> BOOL {
    std::lock_guard<std::mutex> g(p.m);
    if (timeouts) *timeouts = p.timeouts;
    return timeouts != nullptr;
  });
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
  return WithPort(port, [&](Port& p) -> BOOL {
    if (!timeouts) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(p.m);
    p.timeouts = *timeouts;
    return TRUE;
  });
}

BOOL SetCommMask(HANDLE port, DWORD mask) {
  return WithPort(port, [&](Port& p) -> BOOL {
    {
      std::lock_guard<std::mutex> g(p.m);
      p.mask = mask;
      p.rlsdSeen = p.lineChanges;
    }
    p.wake.fetch_add(1);
    return TRUE;
  });
}

BOOL GetCommMask(HANDLE port, LPDWORD mask) {
  return WithPort(port, [&](Port& p) -> BOOL {
    std::lock_guard<std::mutex> g(p.m);
    if (mask) *mask = p.mask;
    return mask != nullptr;
  });
}

BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped) {
  if (events) *events = 0;
  if (overlapped) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto p = PortOf(port);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const uint32_t wake = p->wake.load();
  const int64_t start = NowMs();
  for (;;) {
    {
      std::lock_guard<std::mutex> g(p->m);
      Fill(*p);
      DWORD ev = 0;
      if ((p->mask & EV_RLSD) && p->rlsdSeen != p->lineChanges) {
        p->rlsdSeen = p->lineChanges;
        ev |= EV_RLSD;
      }
      if (!p->pending.empty()) {
        if (p->mask & EV_RXCHAR) ev |= EV_RXCHAR;
        if ((p->mask & EV_RXFLAG) && p->pending.contains(p->dcb.EvtChar)) ev |= EV_RXFLAG;
      }
      if (ev) {
        if (events) *events = ev;
        return TRUE;
      }
    }
    if (p->wake.load() != wake || NowMs() - start >= ce::kCommWaitBoundMs) return TRUE;
    WaitSlice(*p, kSliceMs);
  }
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
  return WithPort(port, [&](Port& p) -> BOOL {
    if (p.kind == Kind::StandIn) {
      std::lock_guard<std::mutex> g(reg().lock);
      auto s = reg().standIns.find(p.key);
      if (s != reg().standIns.end()) {
        ++s->second.purges;
        s->second.lastPurge = flags;
      }
      return TRUE;
    }
    {
      std::lock_guard<std::mutex> g(p.m);
      if (flags & PURGE_RXCLEAR) {
        if (p.kind == Kind::Cable) Fill(p);  // drains the socket; keeps the lines
        p.pending.clear();
        if (p.kind == Kind::Terminal) ::tcflush(p.fd, TCIFLUSH);
      }
      if ((flags & PURGE_TXCLEAR) && p.kind == Kind::Terminal) ::tcflush(p.fd, TCOFLUSH);
    }
    if (flags & PURGE_RXABORT) p.wake.fetch_add(1);
    return TRUE;
  });
}

BOOL SetupComm(HANDLE port, DWORD, DWORD) {
  return WithPort(port, [](Port&) -> BOOL { return TRUE; });
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat) {
  return WithPort(port, [&](Port&) -> BOOL {
    if (errors) *errors = 0;
    if (stat) *stat = COMSTAT{};
    return TRUE;
  });
}

BOOL GetCommModemStatus(HANDLE port, LPDWORD status) {
  return WithPort(port, [&](Port& p) -> BOOL {
    if (!status) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(p.m);
    bool carrier = true;  // terminals without lines and replay files: always there
    if (p.kind == Kind::Cable) {
      Fill(p);
      carrier = p.carrier;
    } else if (p.kind == Kind::Terminal) {
      int bits = 0;
      if (::ioctl(p.fd, TIOCMGET, &bits) == 0) carrier = (bits & TIOCM_CAR) != 0;
    }
    *status = MS_CTS_ON | (carrier ? MS_DSR_ON | MS_RLSD_ON : 0);
    return TRUE;
  });
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
  return WithPort(port, [&](Port& p) -> BOOL {
    if (function != SETDTR && function != CLRDTR) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (p.kind == Kind::Cable) {
      const uint8_t packet[2] = {ce::cable::kLinesOut,
                                 function == SETDTR ? ce::cable::kLineDtr : uint8_t{0}};
      if (p.hungUp || !SendCablePacket(p.fd, packet, sizeof packet)) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
      }
    } else if (p.kind == Kind::Terminal) {
      int bit = TIOCM_DTR;
      ::ioctl(p.fd, function == SETDTR ? TIOCMBIS : TIOCMBIC, &bit);  // ptys have no lines
    }
    return TRUE;
  });
}

namespace ce {

uint32_t serial_carrier_changes(HANDLE port) {
  auto p = PortOf(port);
  if (!p) return 0;
  std::lock_guard<std::mutex> g(p->m);
  if (p->kind == Kind::Cable) Fill(*p);
  return p->lineChanges;
}

void serial_map_port(const std::u16string& name, const std::string& hostPath) {
  InstallHooks();
  std::lock_guard<std::mutex> g(reg().lock);
  if (hostPath.empty())
    reg().maps.erase(Key(name.c_str()));
  else
    reg().maps[Key(name.c_str())] = hostPath;
}

void serial_standin_add_port(const std::u16string& name) {
  SerialStandInPort port{};
  port.dcb.DCBlength = sizeof(DCB);
  port.dcb.BaudRate = 4800;
  port.dcb.fBinary = 1;
  port.dcb.ByteSize = 8;
  {
    std::lock_guard<std::mutex> g(reg().lock);
    reg().standIns[Key(name.c_str())] = port;
  }
  InstallHooks();
}

void serial_standin_remove_all() {
  std::lock_guard<std::mutex> g(reg().lock);
  reg().standIns.clear();
  reg().maps.clear();
  reg().open.clear();
}

bool serial_standin_get(const std::u16string& name, SerialStandInPort& out) {
  std::lock_guard<std::mutex> g(reg().lock);
  auto it = reg().standIns.find(Key(name.c_str()));
  if (it == reg().standIns.end()) return false;
  out = it->second;
  return true;
}

bool serial_standin_set(const std::u16string& name, const SerialStandInPort& in) {
  std::lock_guard<std::mutex> g(reg().lock);
  auto it = reg().standIns.find(Key(name.c_str()));
  if (it == reg().standIns.end()) return false;
  it->second = in;
  return true;
}

}  // namespace ce
