// Connection strings ("USBKSD", "COM3/9600/8/1.0/N/N", "WCEUSBSH", "7004")
// and device addresses ("/dev/serial/3/9600/8/1.000000/N/N",
// "/dev/client/localhost/7004", ...): the parser into a stream settings
// record, the builders back to texts, and the maps from connection strings
// to addresses for direct and managed mode. Number texts never depend on
// the locale.
#pragma once

#include <windows.h>

#include <cstdint>

// Address kinds of ovnSStreamSettings.
enum : LONG {
  kStreamNone = 0,
  kStreamTcpClient = 1,
  kStreamSerial = 2,
  kStreamTcpServer = 3,
  kStreamSerialServer = 4,
  kStreamUsbServer = 5,
  kStreamBtServer = 6,
  kStreamUsbDevice = 7
};
// USB subtypes.
enum : LONG { kUsbSerial = 1, kUsbWceUsbSh = 2, kUsbKsd = 3, kUsbKsdQueue = 4 };

struct ovnSStreamSettings {
  LONG lKind = kStreamNone;
  WORD wNumber = 0;
  WORD wPort = 0;
  // Reader and writer stack sizes and priorities (device endpoints).
  DWORD dwTuning[4] = {0, 0, 0, 0};
  char szHost[1024] = "localhost";
  // The name the endpoint opens ("COM3", a USB device path); the device
  // build's "COM3:" form for USB serial ports.
  char szDeviceName[256] = "";
  DWORD dwInQueue = 0;
  DWORD dwOutQueue = 0;
  DWORD dwBaud = 9600;
  WORD wDataBits = 8;
  double dStopBits = 1.0;
  char cParity = 'N';
  char cFlow = 'N';
  LONG lUsbSubtype = 0;

  // Sets the kind and its defaults (tuning, queue sizes, baud rate).
  void SetKind(LONG kind);
};

// What the data manager reports about one device it serves.
struct ovnSConnectionSettings {
  char szName[50];
  WORD wIdentifier;
  DWORD dwKind;   // 1 serial, 2 USB serial, 4 Bluetooth, 32 network
  DWORD dwFlags;  // bit 0 port, bit 4 baud, ...
  WORD wPort;
  WORD wDataBits;
  BYTE bParity;  // 0 N, 1 E, 2 O, 3 M, 4 S
  WORD wStopBits;
  DWORD dwBaud;
  BYTE bFlow;
};

namespace linkwire {

constexpr size_t kAddressChars = 260;

// Parses a device address; false (kind 0) when no form matches.
bool ParseAddress(const char* address, ovnSStreamSettings& out);
// Builds the address text of a record ("Unknown" for other kinds).
void BuildAddress(const ovnSStreamSettings& s, char* out, size_t cap);
// Builds the short connection string of a record ("" for other kinds).
void BuildConnectionString(const ovnSStreamSettings& s, char* out, size_t cap);

// Direct mode: connection string to device address and requested stream
// number; false when the string matches no form.
bool MapDirect(const char* connection, const char* hostName, char* address, size_t cap,
               WORD& number);
// Managed mode: connection string to the data manager's server address.
bool MapManaged(const char* connection, char* address, size_t cap, WORD& number);

// Formats a double with a fixed number of decimals, '.' as the point.
void FormatFixed(double v, int decimals, char* out, size_t cap);

}  // namespace linkwire

// The connection string for a device the data manager reported; held in
// one buffer of the library, overwritten by the next call.
const char* kxCAPIGetConnectionString(const ovnSConnectionSettings* settings);
