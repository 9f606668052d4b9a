#include "link/deviceserver.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "link/buffer.h"
#include "link/stream.h"

int linkwire::WriteStuffed(ovnCStreamIO& device, const unsigned char* data, DWORD length,
                           bool frame, DWORD staging, int retries, DWORD delayMs) {
  if (!frame || length < 2 || data[0] != 0xFE || data[length - 1] != 0xFF)
    return device.Write(data, length, retries, delayMs);
  // Each writer has its own staging buffer.
  std::vector<unsigned char> buf;
  buf.reserve(staging);
  DWORD total = 0;
  bool complete = true;
  auto flush = [&] {
    if (buf.empty() || !complete) return;
    const int w = device.Write(buf.data(), static_cast<DWORD>(buf.size()), retries, delayMs);
    if (w != static_cast<int>(buf.size())) complete = false;
    total += w > 0 ? static_cast<DWORD>(w) : 0;
    buf.clear();
  };
  auto add = [&](unsigned char b) {
    if (buf.size() > staging - 5) flush();
    buf.push_back(b);
  };
  add(0xFE);
  for (DWORD i = 1; i + 1 < length && complete; ++i) {
    const unsigned char b = data[i];
    if (b >= 0xFD) {
      add(0xFD);
      add(static_cast<unsigned char>(b - 0xFD));
    } else {
      add(b);
    }
  }
  add(0xFF);
  flush();
  return complete ? static_cast<int>(total) : 0;
}

int ovnCDeviceLink::WriteToDevice(const unsigned char* data, DWORD length, bool frame, int retries,
                                  DWORD delayMs) {
  std::lock_guard<std::mutex> g(m_WriteLock);  // peers write to one device in turn
  return linkwire::WriteStuffed(m_rSelf, data, length, frame, m_dwStaging, retries, delayMs);
}

namespace {

// Cuts the next message off the front of the device's bytes: a whole
// "$...\n" sentence is text, a 0xFE...0xFF frame binary, other bytes up to
// the next start binary. False when the front is an unfinished sentence or
// frame (more bytes are needed).
bool NextMessage(const std::string& bytes, bool final, size_t& length, LONG& format) {
  if (bytes.empty()) return false;
  if (bytes[0] == '$') {
    DWORD n = static_cast<DWORD>(bytes.size());
    const int r = ovnCStream::ScanSentence(bytes.data(), n);
    if (r == 1) {
      length = n;
      format = ovnCMessage::kNMEA;
      return true;
    }
    if (r == -1 && !final) return false;
  } else if (static_cast<unsigned char>(bytes[0]) == 0xFE) {
    const size_t end = bytes.find('\xFF');
    if (end != std::string::npos) {
      length = end + 1;
      format = ovnCMessage::kBinary;
      return true;
    }
    if (!final) return false;
  }
  size_t next = bytes.find_first_of(std::string("$\xFE", 2), 1);
  length = next == std::string::npos ? bytes.size() : next;
  format = ovnCMessage::kBinary;
  return true;
}

bool AttributeSentence(const std::string& s, DWORD& value) {
  unsigned short n = 0;
  char tail[4] = {};
  if (std::sscanf(s.c_str(), "$POVLN,DEVICE,ATTRIBUTES,%hu%3c", &n, tail) != 2) return false;
  if (std::string(tail) != "\r\n") return false;
  char again[64];
  std::snprintf(again, sizeof again, "$POVLN,DEVICE,ATTRIBUTES,%hu\r\n", n);
  if (s != again) return false;
  value = n;
  return true;
}

}  // namespace

void ovnCDeviceLink::Distribute() {
  ovnCDeviceServer* server = m_pServer;
  ovnCStream* stream = server ? server->GetOwner() : nullptr;
  if (!stream) return;
  std::vector<unsigned char> buf(ovnCStreamIOUSB::kResponseCapacity);
  const DWORD got = server->Read(buf.data(), static_cast<DWORD>(buf.size()));
  if (got)
    m_Pending.append(reinterpret_cast<char*>(buf.data()), got < buf.size() ? got : buf.size());
  // A USB answer is whole: nothing of it waits for more.
  const bool final = server->IsUsb();
  size_t length = 0;
  LONG format = 0;
  while (NextMessage(m_Pending, final, length, format)) {
    const std::string one = m_Pending.substr(0, length);
    m_Pending.erase(0, length);
    DWORD value = 0;
    if (stream->m_dwAttributeRequest && format == ovnCMessage::kNMEA &&
        AttributeSentence(one, value)) {
      stream->m_dwAttributeValue |= value;
      stream->m_dwAttributeRequest = 0;
      break;
    }
    ovnCMessage m(ovnCMessage::kValid, format);
    m.Set(one.data(), static_cast<DWORD>(one.size()));
    ovnCLockGuard g(server->GetPeerLock());
    for (ovnCPeer* p = server->GetPeers(); p; p = p->m_pNext) {
      p->Write(reinterpret_cast<const unsigned char*>(m.GetHeader()), linkwire::kMessageHeaderSize,
               0, 20);
      p->Write(reinterpret_cast<const unsigned char*>(m.GetData()), m.GetLength(), 0, 20);
      stream->PostToWindows(ovnCStreamRegistry::Get().MsgSend(), 0,
                            reinterpret_cast<LPARAM>(stream));
    }
  }
}

void ovnCDevicePeer::OnDataReady() {
  ovnCDeviceServer* server = dynamic_cast<ovnCDeviceServer*>(GetServer());
  if (!GetRelay() || !server) {
    ovnCPeer::OnDataReady();
    return;
  }
  ovnCStream* serverStream = server->GetOwner();
  NotifyReceive(serverStream);
  std::vector<unsigned char> chunk(131200);
  for (;;) {
    const DWORD n = Read(chunk.data(), static_cast<DWORD>(chunk.size()));
    if (!n) break;
    {
      ovnCLockGuard g(server->GetPeerLock());
      for (ovnCPeer* p = server->GetPeers(); p; p = p->m_pNext) {
        if (p == this) continue;
        p->Write(chunk.data(), n, 0, 20);
        NotifySend(serverStream);
      }
    }
    ovnCDeviceLink* device = server->GetDeviceLink();
    if (!device) continue;
    DWORD at = 0;
    while (at < n) {
      ovnCMessage m;
      if (!m.SetMessageIn(reinterpret_cast<const char*>(chunk.data() + at), n - at)) break;
      device->WriteToDevice(reinterpret_cast<const unsigned char*>(m.GetData()), m.GetLength(),
                            m.GetFormat() == ovnCMessage::kBinary, 0, 20);
      at += m.GetRawSize();
    }
    if (server->IsUsb())
      device->WriteToDevice(reinterpret_cast<const unsigned char*>("\r\n"), 2, false, 0, 20);
  }
}

ovnCDeviceServer::ovnCDeviceServer(bool usb) : m_bUsb(usb) { SetRelay(true); }

ovnCDeviceServer::~ovnCDeviceServer() { Close(); }

ovnCPeer* ovnCDeviceServer::NewPeer() {
  if (m_bUsb) return new (std::nothrow) ovnCUSBPeer;
  return new (std::nothrow) ovnCSerialPeer;
}

int ovnCDeviceServer::ReopenDevice(const ovnSStreamSettings& settings) {
  int rc = -1;
  if (m_bUsb) {
    auto* c = new (std::nothrow) ovnCUSBClient;
    if (!c) return -1;
    c->SetServer(this);
    m_pDevice = c;
    m_pLink = c;
    rc = c->Open(settings);
  } else {
    auto* c = new (std::nothrow) ovnCSerialClient;
    if (!c) return -1;
    c->SetServer(this);
    m_pDevice = c;
    m_pLink = c;
    rc = c->Open(settings);
  }
  return rc;
}

int ovnCDeviceServer::Open(const ovnSStreamSettings& settings) {
  ovnCServer::Open(settings);
  const int rc = ReopenDevice(settings);
  if (rc != 0) {
    ovnCServer::Close();
    CloseDevice();
  }
  return rc;
}

int ovnCDeviceServer::CloseDevice() {
  ovnCStreamIO* device = m_pDevice;
  if (!device) return 0;
  device->Close();
  m_pDevice = nullptr;
  m_pLink = nullptr;
  delete device;
  return 0;
}

int ovnCDeviceServer::Close() {
  ovnCServer::Close();
  CloseDevice();
  return 0;
}

DWORD ovnCDeviceServer::Read(unsigned char* out, DWORD size) {
  return m_pDevice ? m_pDevice->Read(out, size) : 0;
}
