// Device addresses and connection strings: parsing into stream settings,
// building back, and the two connection-string maps.
#include "link/address.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "scan.h"

using linkwire::detail::Scanner;

void ovnSStreamSettings::SetKind(LONG kind) {
  lKind = kind;
  switch (kind) {
    case kStreamTcpClient:
      dwTuning[0] = 1024;
      dwTuning[2] = 125;
      break;
    case kStreamSerial:
    case kStreamSerialServer:
    case kStreamBtServer:
      dwTuning[0] = dwTuning[1] = 1024;
      dwTuning[2] = dwTuning[3] = 125;
      dwInQueue = dwOutQueue = 10000;
      break;
    case kStreamUsbServer:
    case kStreamUsbDevice:
      dwTuning[0] = dwTuning[1] = 1024;
      dwTuning[2] = dwTuning[3] = 125;
      dwInQueue = dwOutQueue = 0x20000;
      dwBaud = 115200;
      break;
    default: break;
  }
}

namespace linkwire {

namespace {

char FlowLetter(char c) { return c == '0' ? 'N' : c == '1' ? 'H' : c; }

void ComName(ovnSStreamSettings& s, bool colon) {
#ifdef OVN_DEVICE_BUILD
  colon = colon || false;
#else
  colon = false;
#endif
  std::snprintf(s.szDeviceName, sizeof s.szDeviceName, colon ? "COM%u:" : "COM%u",
                static_cast<unsigned>(s.wPort));
}

bool Exactly(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool Prefix(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

void FormatFixed(double v, int decimals, char* out, size_t cap) {
  if (!out || cap == 0) return;
  char tmp[64];
  auto r = std::to_chars(tmp, tmp + sizeof tmp - 1, v, std::chars_format::fixed, decimals);
  size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - tmp) : 0;
  if (n >= cap) n = cap - 1;
  std::memcpy(out, tmp, n);
  out[n] = 0;
}

bool ParseAddress(const char* address, ovnSStreamSettings& out) {
  out = ovnSStreamSettings{};
  if (!address) return false;
  ovnSStreamSettings s;

  {  // "/dev/serial/%hu/%lu/%hu/%lf/%c/%c", at least 5 fields
    Scanner sc(address);
    uint16_t data = 0;
    int fields = 0;
    char parity = 'N', flow = 'N';
    if (sc.Lit("/dev/serial/") && sc.U16(s.wPort) && ++fields && sc.Lit("/") && sc.U32(s.dwBaud) &&
        ++fields && sc.Lit("/") && sc.U16(data) && ++fields && sc.Lit("/") && sc.Dbl(s.dStopBits) &&
        ++fields && sc.Lit("/") && sc.Chr(parity) && ++fields && sc.Lit("/") && sc.Chr(flow) &&
        ++fields) {
    }
    if (fields >= 5) {
      s.SetKind(kStreamSerial);
      s.wDataBits = static_cast<WORD>(data & 0xFF);
      s.cParity = parity;
      s.cFlow = fields == 6 ? FlowLetter(flow) : 'N';
      ComName(s, false);
      out = s;
      return true;
    }
  }
  s = ovnSStreamSettings{};
  {
    Scanner sc(address);
    if (sc.Lit("/dev/usbser/") && sc.U16(s.wPort)) {
      s.SetKind(kStreamUsbDevice);
      s.lUsbSubtype = kUsbSerial;
      ComName(s, true);
      out = s;
      return true;
    }
  }
  s = ovnSStreamSettings{};
  if (Exactly(address, "/dev/wceusbsh")) {
    s.SetKind(kStreamUsbDevice);
    s.lUsbSubtype = kUsbWceUsbSh;
    out = s;
    return true;
  }
  struct Named {
    const char* bare;
    const char* slash;
    LONG subtype;
  };
  for (const Named& n : {Named{"/dev/usbksd", "/dev/usbksd/", kUsbKsd},
                         Named{"/dev/ksdque", "/dev/ksdque/", kUsbKsdQueue}}) {
    s = ovnSStreamSettings{};
    if (Exactly(address, n.bare)) {
      s.SetKind(kStreamUsbDevice);
      s.lUsbSubtype = n.subtype;
      out = s;
      return true;
    }
    Scanner sc(address);
    if (sc.Lit(n.slash) && sc.Word(s.szDeviceName, sizeof s.szDeviceName)) {
      s.SetKind(kStreamUsbDevice);
      s.lUsbSubtype = n.subtype;
      out = s;
      return true;
    }
  }
  s = ovnSStreamSettings{};
  {
    Scanner sc(address);
    if (sc.Lit("/dev/server/") && sc.U16(s.wNumber)) {
      s.SetKind(kStreamTcpServer);
      out = s;
      return true;
    }
  }
  s = ovnSStreamSettings{};
  {  // all seven fields
    Scanner sc(address);
    uint16_t data = 0;
    char parity, flow;
    if (sc.Lit("/dev/server/serial/") && sc.U16(s.wNumber) && sc.Lit("/") && sc.U16(s.wPort) &&
        sc.Lit("/") && sc.U32(s.dwBaud) && sc.Lit("/") && sc.U16(data) && sc.Lit("/") &&
        sc.Dbl(s.dStopBits) && sc.Lit("/") && sc.Chr(parity) && sc.Lit("/") && sc.Chr(flow)) {
      s.SetKind(kStreamSerialServer);
      s.wDataBits = data;
      s.cParity = parity;
      s.cFlow = FlowLetter(flow);
      ComName(s, false);
      out = s;
      return true;
    }
  }
  s = ovnSStreamSettings{};
  {
    Scanner sc(address);
    if (sc.Lit("/dev/server/USBSER/") && sc.U16(s.wNumber) && sc.Lit("/") && sc.U16(s.wPort)) {
      s.SetKind(kStreamUsbServer);
      s.lUsbSubtype = kUsbSerial;
      ComName(s, false);
      out = s;
      return true;
    }
  }
  for (const char* form : {"/dev/server/WCEUSBSH/", "/dev/server/USBKSD/"}) {
    s = ovnSStreamSettings{};
    Scanner sc(address);
    if (sc.Lit(form) && sc.U16(s.wNumber)) {
      s.SetKind(kStreamUsbServer);
      s.lUsbSubtype = kUsbWceUsbSh;
      out = s;
      return true;
    }
  }
  s = ovnSStreamSettings{};
  {
    Scanner sc(address);
    if (sc.Lit("/dev/server/BT/") && sc.U16(s.wNumber) && sc.Lit("/") && sc.U16(s.wPort)) {
      s.SetKind(kStreamBtServer);
      ComName(s, false);
      out = s;
      return true;
    }
  }
  s = ovnSStreamSettings{};
  {
    Scanner sc(address);
    if (sc.Lit("/dev/client/") && sc.Until(s.szHost, sizeof s.szHost, "/") && sc.Lit("/") &&
        sc.U16(s.wNumber)) {
      s.SetKind(kStreamTcpClient);
      out = s;
      return true;
    }
  }
  return false;
}

void BuildAddress(const ovnSStreamSettings& s, char* out, size_t cap) {
  if (!out || !cap) return;
  char stop[64];
  FormatFixed(s.dStopBits, 6, stop, sizeof stop);
  unsigned n = s.wNumber, port = s.wPort, data = s.wDataBits;
  unsigned baud = s.dwBaud;
  switch (s.lKind) {
    case kStreamTcpClient: std::snprintf(out, cap, "/dev/client/%s/%u", s.szHost, n); break;
    case kStreamSerial:
      std::snprintf(out, cap, "/dev/serial/%u/%u/%u/%s/%c/%c", port, baud, data, stop, s.cParity,
                    s.cFlow);
      break;
    case kStreamTcpServer: std::snprintf(out, cap, "/dev/server/%u", n); break;
    case kStreamSerialServer:
      std::snprintf(out, cap, "/dev/server/serial/%u/%u/%u/%u/%s/%c/%c", n, port, baud, data, stop,
                    s.cParity, s.cFlow);
      break;
    case kStreamUsbServer:
      if (s.lUsbSubtype == kUsbSerial)
        std::snprintf(out, cap, "/dev/server/USBSER/%u/%u", n, port);
      else
        std::snprintf(out, cap, "/dev/server/WCEUSBSH/%u", n);
      break;
    case kStreamBtServer: std::snprintf(out, cap, "/dev/server/BT/%u/%u", n, port); break;
    case kStreamUsbDevice:
      switch (s.lUsbSubtype) {
        case kUsbSerial: std::snprintf(out, cap, "/dev/usbser/%u", port); break;
        case kUsbWceUsbSh: std::snprintf(out, cap, "/dev/wceusbsh"); break;
        case kUsbKsd:
        case kUsbKsdQueue: {
          const char* base = s.lUsbSubtype == kUsbKsd ? "/dev/usbksd" : "/dev/ksdque";
          if (s.szDeviceName[0])
            std::snprintf(out, cap, "%s/%s", base, s.szDeviceName);
          else
            std::snprintf(out, cap, "%s", base);
          break;
        }
        default: std::snprintf(out, cap, "Unknown"); break;
      }
      break;
    default: std::snprintf(out, cap, "Unknown"); break;
  }
}

void BuildConnectionString(const ovnSStreamSettings& s, char* out, size_t cap) {
  if (!out || !cap) return;
  out[0] = 0;
  char stop[64];
  FormatFixed(s.dStopBits, 1, stop, sizeof stop);
  switch (s.lKind) {
    case kStreamTcpServer: std::snprintf(out, cap, "%u", static_cast<unsigned>(s.wNumber)); break;
    case kStreamSerialServer:
      std::snprintf(out, cap, "COM%u/%u/%u/%s/%c/%c", static_cast<unsigned>(s.wPort),
                    static_cast<unsigned>(s.dwBaud), static_cast<unsigned>(s.wDataBits), stop,
                    s.cParity, s.cFlow);
      break;
    case kStreamUsbServer:
    case kStreamUsbDevice:
      if (s.lUsbSubtype == kUsbSerial)
        std::snprintf(out, cap, "USBSER%u", static_cast<unsigned>(s.wPort));
      else if (s.lUsbSubtype == kUsbKsd || s.lUsbSubtype == kUsbKsdQueue) {
        const char* word = s.lUsbSubtype == kUsbKsd ? "USBKSD" : "KSDQUE";
        if (s.szDeviceName[0])
          std::snprintf(out, cap, "%s/%s", word, s.szDeviceName);
        else
          std::snprintf(out, cap, "%s", word);
      } else
        std::snprintf(out, cap, "WCEUSBSH");
      break;
    case kStreamBtServer: std::snprintf(out, cap, "BT%u", static_cast<unsigned>(s.wPort)); break;
    default: break;
  }
}

namespace {

uint16_t NumberAfter(const char* text, const char* prefix) {
  Scanner sc(text);
  uint16_t n = 0;
  if (!(sc.Lit(prefix) && sc.U16(n))) n = 0;
  return n;
}

// "USBKSD/%s": the path after the slash (at most 255 characters).
bool PathAfter(const char* text, const char* prefixSlash, char* path, size_t cap) {
  Scanner sc(text);
  return sc.Lit(prefixSlash) && sc.Word(path, cap);
}

}  // namespace

bool MapDirect(const char* c, const char* host, char* address, size_t cap, WORD& number) {
  if (!c || !address || !cap) return false;
  char path[256];
  if (*c >= '0' && *c <= '9') {
    uint32_t v = 0;
    Scanner(c).U32(v);
    number = static_cast<WORD>(v);
    std::snprintf(address, cap, "/dev/client/%s/%u", host ? host : "localhost",
                  static_cast<unsigned>(number));
  } else if (Prefix(c, "COM")) {
    number = NumberAfter(c, "COM");
    std::snprintf(address, cap, "/dev/serial/%s", c + 3);
  } else if (Prefix(c, "USBSER")) {
    number = NumberAfter(c, "USBSER");
    std::snprintf(address, cap, "/dev/usbser/%u", static_cast<unsigned>(number));
  } else if (Prefix(c, "WCEUSBSH")) {
    number = 1;
    std::snprintf(address, cap, "/dev/wceusbsh");
  } else if (Prefix(c, "USBKSD")) {
    number = 0;
    if (PathAfter(c, "USBKSD/", path, sizeof path))
      std::snprintf(address, cap, "/dev/usbksd/%s", path);
    else
      std::snprintf(address, cap, "/dev/usbksd");
  } else if (Prefix(c, "KSDQUE")) {
    number = 0;
    if (PathAfter(c, "KSDQUE/", path, sizeof path))
      std::snprintf(address, cap, "/dev/ksdque/%s", path);
    else
      std::snprintf(address, cap, "/dev/ksdque");
  } else if (Prefix(c, "BT")) {
    number = NumberAfter(c, "BT");
    std::snprintf(address, cap, "/dev/BT/%u", static_cast<unsigned>(number));
  } else {
    return false;
  }
  return true;
}

bool MapManaged(const char* c, char* address, size_t cap, WORD& number) {
  if (!c || !address || !cap) return false;
  if (*c >= '0' && *c <= '9') {
    uint32_t v = 0;
    Scanner(c).U32(v);
    number = static_cast<WORD>(v);
    std::snprintf(address, cap, "/dev/server/%u", static_cast<unsigned>(number));
  } else if (Prefix(c, "COM")) {
    number = static_cast<WORD>(2000 + NumberAfter(c, "COM"));
    std::snprintf(address, cap, "/dev/server/serial/%u/%s", static_cast<unsigned>(number), c + 3);
  } else if (Prefix(c, "USBSER")) {
    WORD n = NumberAfter(c, "USBSER");
    number = static_cast<WORD>(3000 + n);
    std::snprintf(address, cap, "/dev/server/USBSER/%u/%u", static_cast<unsigned>(number),
                  static_cast<unsigned>(n));
  } else if (Prefix(c, "WCEUSBSH")) {
    number = 3000;
    std::snprintf(address, cap, "/dev/server/WCEUSBSH/%u", 3000u);
  } else if (Prefix(c, "USBKSD")) {
    number = 5000;
    std::snprintf(address, cap, "/dev/server/USBKSD/%u", 5000u);
  } else if (Prefix(c, "KSDQUE")) {
    number = 5000;
    std::snprintf(address, cap, "/dev/server/KSDQUE/%u", 5000u);
  } else if (Prefix(c, "BT")) {
    WORD n = NumberAfter(c, "BT");
    number = static_cast<WORD>(4000 + n);
    std::snprintf(address, cap, "/dev/server/BT/%u/%u", static_cast<unsigned>(number),
                  static_cast<unsigned>(n));
  } else {
    return false;
  }
  return true;
}

}  // namespace linkwire

const char* kxCAPIGetConnectionString(const ovnSConnectionSettings* s) {
  static char text[260] = "";
  if (!s) return text;
  switch (s->dwKind) {
    case 1: {
      static const char kParity[] = {'N', 'E', 'O', 'M', 'S'};
      char parity = s->bParity < 5 ? kParity[s->bParity] : 'N';
      char stop[64];
      linkwire::FormatFixed(static_cast<double>(s->wStopBits), 1, stop, sizeof stop);
      std::snprintf(text, sizeof text, "COM%u/%u/%u/%s/%c/%c", static_cast<unsigned>(s->wPort),
                    static_cast<unsigned>(s->dwBaud), static_cast<unsigned>(s->wDataBits), stop,
                    parity, static_cast<char>(s->bFlow));
      break;
    }
    case 2:
      if (s->dwFlags & 1)
        std::snprintf(text, sizeof text, "USBSER%u", static_cast<unsigned>(s->wPort));
      else
        std::snprintf(text, sizeof text, "WCEUSBSH");
      break;
    case 4: std::snprintf(text, sizeof text, "BT%u", static_cast<unsigned>(s->wPort)); break;
    case 32: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(s->wIdentifier)); break;
    default: break;
  }
  return text;
}
