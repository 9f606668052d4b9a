// Device servers: a TCP server that shares one device link (a USB
// connection or a serial port) among local programs. What one program
// sends reaches the other programs and the device (binary frames stuffed);
// what the device sends is cut into messages and reaches every program.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

#include "link/serialendpoint.h"
#include "link/streamio.h"
#include "link/usbendpoint.h"

class ovnCDeviceServer;

namespace linkwire {
constexpr DWORD kUsbStaging = 131072;
constexpr DWORD kSerialStaging = 12288;
// Writes data to the device; a binary frame (first byte 0xFE, last 0xFF)
// has its inner 0xFD, 0xFE and 0xFF stuffed, in pieces of the staging size.
// The bytes written, 0 after an incomplete write.
int WriteStuffed(ovnCStreamIO& device, const unsigned char* data, DWORD length, bool frame,
                 DWORD staging, int retries, DWORD delayMs);
}  // namespace linkwire

// What both device client families share: the server they feed, the
// bytes of a message not yet complete, and one writer at a time.
class ovnCDeviceLink {
 public:
  explicit ovnCDeviceLink(ovnCStreamIO& self, DWORD staging)
      : m_rSelf(self), m_dwStaging(staging) {}
  virtual ~ovnCDeviceLink() = default;
  void SetServer(ovnCDeviceServer* server) { m_pServer = server; }
  ovnCDeviceServer* GetServer() const { return m_pServer; }
  int WriteToDevice(const unsigned char* data, DWORD length, bool frame, int retries,
                    DWORD delayMs);
  // Reads what the device delivered and hands each whole message to the
  // server's programs (attribute sentences the stream asked for excepted).
  void Distribute();

 private:
  ovnCStreamIO& m_rSelf;
  DWORD m_dwStaging;
  ovnCDeviceServer* m_pServer = nullptr;
  std::string m_Pending;
  std::mutex m_WriteLock;
};

class ovnCUSBClient : public ovnCStreamIOUSB, public ovnCDeviceLink {
 public:
  ovnCUSBClient() : ovnCDeviceLink(*this, linkwire::kUsbStaging) {}
  void OnDataReady() override { Distribute(); }
};

class ovnCSerialClient : public ovnCStreamIOSerial, public ovnCDeviceLink {
 public:
  ovnCSerialClient() : ovnCDeviceLink(*this, linkwire::kSerialStaging) {}
  void OnDataReady() override { Distribute(); }
};

class ovnCDevicePeer : public ovnCPeer {
 public:
  // Relays, then writes each message's data to the device (the USB family
  // ends each chunk with CR LF).
  void OnDataReady() override;
};
class ovnCUSBPeer : public ovnCDevicePeer {};
class ovnCSerialPeer : public ovnCDevicePeer {};

class ovnCDeviceServer : public ovnCServer {
 public:
  explicit ovnCDeviceServer(bool usb);
  ~ovnCDeviceServer() override;
  // Listens, then opens the device; the device open's result (on failure
  // the server is closed again).
  int Open(const ovnSStreamSettings& settings);
  int ReopenDevice(const ovnSStreamSettings& settings);
  int CloseDevice();
  int Close() override;
  // The device's bytes.
  DWORD Read(unsigned char* out, DWORD size) override;
  ovnCPeer* NewPeer() override;
  bool IsUsb() const { return m_bUsb; }
  ovnCStreamIO* GetDevice() const { return m_pDevice; }
  ovnCDeviceLink* GetDeviceLink() const { return m_pLink; }

 private:
  bool m_bUsb;
  ovnCStreamIO* m_pDevice = nullptr;
  ovnCDeviceLink* m_pLink = nullptr;
};

class ovnCUSBServer : public ovnCDeviceServer {
 public:
  ovnCUSBServer() : ovnCDeviceServer(true) {}
};
class ovnCSerialServer : public ovnCDeviceServer {
 public:
  ovnCSerialServer() : ovnCDeviceServer(false) {}
};
