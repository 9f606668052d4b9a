// Device addresses and connection strings: every form parses to its
// settings and builds back to an address that parses the same; both
// connection-string maps; the data manager's records to connection strings.
#include <gtest/gtest.h>
#include <link/address.h>

#include <cstring>
#include <string>

namespace {

// Returns the address that BuildAddress writes for s. The text is copied into a std::string on
// return, so nothing points into the local buffer afterwards.
std::string Built(const ovnSStreamSettings& s) {
  char out[1100];
  linkwire::BuildAddress(s, out, sizeof out);
  return out;
}

std::string Short(const ovnSStreamSettings& s) {
  char out[300];
  linkwire::BuildConnectionString(s, out, sizeof out);
  return out;
}

// Compares two parses field by field. The EXPECT macros let a failing row report every differing
// field at once, not just the first.
void ExpectSame(const ovnSStreamSettings& a, const ovnSStreamSettings& b) {
  EXPECT_EQ(a.lKind, b.lKind);
  EXPECT_EQ(a.wNumber, b.wNumber);
  EXPECT_EQ(a.wPort, b.wPort);
  EXPECT_STREQ(a.szHost, b.szHost);
  EXPECT_STREQ(a.szDeviceName, b.szDeviceName);
  EXPECT_EQ(a.dwBaud, b.dwBaud);
  EXPECT_EQ(a.wDataBits, b.wDataBits);
  EXPECT_EQ(a.dStopBits, b.dStopBits);
  EXPECT_EQ(a.cParity, b.cParity);
  EXPECT_EQ(a.cFlow, b.cFlow);
  EXPECT_EQ(a.lUsbSubtype, b.lUsbSubtype);
  EXPECT_EQ(0, std::memcmp(a.dwTuning, b.dwTuning, sizeof a.dwTuning));
  EXPECT_EQ(a.dwInQueue, b.dwInQueue);
}

}  // namespace

// The round trip compares settings rather than text, because a built address may be spelled
// differently: 1.0 comes back as 1.000000. For server and client forms number is the TCP port and
// port is the device's own number, so /dev/server/serial/2003/3/... gives 2003 and 3. A plain
// serial or usbser address leaves number at 0.
TEST(DeviceAddress, EveryFormParsesAndBuildsBack) {
  struct Case {
    const char* address;
    LONG kind;
    WORD number, port;
    LONG subtype;
    const char* device;
    const char* shortForm;
  } cases[] = {
      {"/dev/serial/3/9600/8/1.0/E", kStreamSerial, 0, 3, 0, "COM3", ""},
      {"/dev/serial/3/19200/7/2.0/O/1", kStreamSerial, 0, 3, 0, "COM3", ""},
      {"/dev/usbser/4", kStreamUsbDevice, 0, 4, kUsbSerial, "COM4", "USBSER4"},
      {"/dev/wceusbsh", kStreamUsbDevice, 0, 0, kUsbWceUsbSh, "", "WCEUSBSH"},
      {"/dev/usbksd", kStreamUsbDevice, 0, 0, kUsbKsd, "", "USBKSD"},
      {"/dev/usbksd/abc", kStreamUsbDevice, 0, 0, kUsbKsd, "abc", "USBKSD/abc"},
      {"/dev/ksdque", kStreamUsbDevice, 0, 0, kUsbKsdQueue, "", "KSDQUE"},
      {"/dev/ksdque/q1", kStreamUsbDevice, 0, 0, kUsbKsdQueue, "q1", "KSDQUE/q1"},
      {"/dev/server/7004", kStreamTcpServer, 7004, 0, 0, "", "7004"},
      {"/dev/server/serial/2003/3/9600/8/1.5/N/0", kStreamSerialServer, 2003, 3, 0, "COM3",
       "COM3/9600/8/1.5/N/N"},
      {"/dev/server/USBSER/3001/1", kStreamUsbServer, 3001, 1, kUsbSerial, "COM1", "USBSER1"},
      {"/dev/server/WCEUSBSH/3000", kStreamUsbServer, 3000, 0, kUsbWceUsbSh, "", "WCEUSBSH"},
      {"/dev/server/USBKSD/5000", kStreamUsbServer, 5000, 0, kUsbWceUsbSh, "", "WCEUSBSH"},
      {"/dev/server/BT/4002/2", kStreamBtServer, 4002, 2, 0, "COM2", "BT2"},
      {"/dev/client/127.0.0.1/7004", kStreamTcpClient, 7004, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ovnSStreamSettings s;
    ASSERT_TRUE(linkwire::ParseAddress(c.address, s));
    EXPECT_EQ(s.lKind, c.kind);
    EXPECT_EQ(s.wNumber, c.number);
    EXPECT_EQ(s.wPort, c.port);
    EXPECT_EQ(s.lUsbSubtype, c.subtype);
    EXPECT_STREQ(s.szDeviceName, c.device);
    // The short form drops the server's TCP port when a device is named: /dev/server/BT/4002/2
    // becomes BT2. It is empty for a plain serial device and for a TCP client.
    EXPECT_EQ(Short(s), c.shortForm);
    ovnSStreamSettings again;
    // The second parse goes into a fresh object, so nothing from the first can hide a field that
    // the built address lost.
    ASSERT_TRUE(linkwire::ParseAddress(Built(s).c_str(), again)) << Built(s);
    ExpectSame(s, again);
  }
}

TEST(DeviceAddress, SerialFieldsAndDefaults) {
  ovnSStreamSettings s;
  ASSERT_TRUE(linkwire::ParseAddress("/dev/serial/3/9600/8/1.0/E", s));
  EXPECT_EQ(s.cParity, 'E');
  // This address stops after the parity, and the missing flow field reads as N. The built address
  // then spells it out.
  EXPECT_EQ(s.cFlow, 'N');
  EXPECT_EQ(s.dwInQueue, 10000u);
  EXPECT_EQ(s.dwTuning[0], 1024u);
  EXPECT_EQ(s.dwTuning[3], 125u);
  EXPECT_EQ(Built(s), "/dev/serial/3/9600/8/1.000000/E/N");
  // A flow field of 1 is stored as H, while the letter X further down is kept as it is. The same s
  // is parsed into again, so each parse has to replace what the last one left.
  ASSERT_TRUE(linkwire::ParseAddress("/dev/serial/3/9600/8/1.0/E/1", s));
  EXPECT_EQ(s.cFlow, 'H');
  ASSERT_TRUE(linkwire::ParseAddress("/dev/serial/3/9600/264/1.0/E/X", s));
  EXPECT_EQ(s.cFlow, 'X');
  EXPECT_EQ(s.wDataBits, 8);  // low 8 bits of 264
  ASSERT_TRUE(linkwire::ParseAddress("/dev/usbser/2", s));
  EXPECT_EQ(s.dwBaud, 115200u);
  EXPECT_EQ(s.dwOutQueue, 0x20000u);
  ASSERT_TRUE(linkwire::ParseAddress("/dev/client/host/1", s));
  // The tuning values are laid out by kind: 125 sits at index 2 for a client but at index 3 for a
  // serial device.
  EXPECT_EQ(s.dwTuning[0], 1024u);
  EXPECT_EQ(s.dwTuning[1], 0u);
  EXPECT_EQ(s.dwTuning[2], 125u);
}

// Near misses of valid forms: a missing parity, a trailing slash, an empty host. Some of them are
// shapes the connection-string maps produce, such as /dev/serial/3 from COM3, so a successful map
// does not promise an address that parses. A refused text must also leave lKind at kStreamNone.
TEST(DeviceAddress, TextsThatAreNoAddress) {
  for (const char* a : {"/dev/serial/3/9600/8/1.0", "/dev/serial/3", "/dev/wceusbsh/", "/dev/BT/1",
                        "/dev/server/KSDQUE/5000", "/dev/server/serial/1/2/3/4/1.0/N",
                        "/dev/client//7004", "", "Unknown"}) {
    SCOPED_TRACE(a);
    ovnSStreamSettings s;
    EXPECT_FALSE(linkwire::ParseAddress(a, s));
    EXPECT_EQ(s.lKind, kStreamNone);
  }
}

TEST(DeviceAddress, LongFieldsAreCutToTheirBuffers) {
  std::string host(2000, 'h');
  ovnSStreamSettings s;
  ASSERT_TRUE(linkwire::ParseAddress(("/dev/client/" + host + "/5").c_str(), s));
  // One less than the buffer size means the cut text still ends in its null. The port after the
  // host is read as 5, so cutting the stored host does not stop the parse.
  EXPECT_EQ(std::strlen(s.szHost), sizeof s.szHost - 1);
  EXPECT_EQ(s.wNumber, 5);
  ASSERT_TRUE(linkwire::ParseAddress(("/dev/usbksd/" + host).c_str(), s));
  EXPECT_EQ(std::strlen(s.szDeviceName), sizeof s.szDeviceName - 1);
}

// The port number is a WORD and the address is built from the wrapped value: 70000 - 65536 = 4464.
// The host appears only in the rows that are plain numbers; the others name a local device and
// ignore it.
TEST(ConnectionString, DirectModeMap) {
  struct Case {
    const char* connection;
    WORD number;
    const char* address;
  } cases[] = {
      {"7004", 7004, "/dev/client/myhost/7004"},
      {"70000", 4464, "/dev/client/myhost/4464"},
      {"COM3/9600/8/1.0/N/N", 3, "/dev/serial/3/9600/8/1.0/N/N"},
      {"COM3", 3, "/dev/serial/3"},
      {"COMX", 0, "/dev/serial/X"},
      {"USBSER2", 2, "/dev/usbser/2"},
      {"WCEUSBSH", 1, "/dev/wceusbsh"},
      {"USBKSD", 0, "/dev/usbksd"},
      {"USBKSD/abc", 0, "/dev/usbksd/abc"},
      {"USBKSD2", 0, "/dev/usbksd"},
      {"KSDQUE/q", 0, "/dev/ksdque/q"},
      {"KSDQUE", 0, "/dev/ksdque"},
      {"BT5", 5, "/dev/BT/5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    char address[300];
    // No row expects 999, so a map that left number untouched would fail, even in the rows that
    // expect 0.
    WORD number = 999;
    ASSERT_TRUE(linkwire::MapDirect(c.connection, "myhost", address, sizeof address, number));
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(address, c.address);
  }
  char address[300];
  WORD number;
  EXPECT_FALSE(linkwire::MapDirect("LPT1", "h", address, sizeof address, number));
}

// Device numbers are offset by kind: COM3 gives 2003, USBSER2 gives 3002 and BT4 gives 4004, while
// a plain number such as 12 stays as it is. The name after USBKSD/ does not reach the address.
TEST(ConnectionString, ManagedModeMap) {
  struct Case {
    const char* connection;
    WORD number;
    const char* address;
  } cases[] = {
      {"12", 12, "/dev/server/12"},
      {"COM3/9600/8/1.0/N/N", 2003, "/dev/server/serial/2003/3/9600/8/1.0/N/N"},
      {"USBSER2", 3002, "/dev/server/USBSER/3002/2"},
      {"WCEUSBSH", 3000, "/dev/server/WCEUSBSH/3000"},
      {"USBKSD/abc", 5000, "/dev/server/USBKSD/5000"},
      {"KSDQUE", 5000, "/dev/server/KSDQUE/5000"},
      {"BT4", 4004, "/dev/server/BT/4004/4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    char address[300];
    WORD number = 0;
    ASSERT_TRUE(linkwire::MapManaged(c.connection, address, sizeof address, number));
    EXPECT_EQ(number, c.number);
    EXPECT_STREQ(address, c.address);
  }
  char address[300];
  WORD number;
  EXPECT_FALSE(linkwire::MapManaged("xyz", address, sizeof address, number));
}

// One record is changed step by step, so fields set earlier still count: BT3 takes its 3 from the
// wPort set at the top.
TEST(ConnectionString, FromDataManagerRecords) {
  ovnSConnectionSettings r{};
  r.dwKind = 1;
  r.wPort = 3;
  r.dwBaud = 9600;
  r.wDataBits = 8;
  r.wStopBits = 1;
  r.bParity = 1;
  r.bFlow = 'N';
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "COM3/9600/8/1.0/E/N");
  // Parity is a code here, not a letter: 1 gives E, and the unlisted 9 falls back to N.
  r.bParity = 9;
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "COM3/9600/8/1.0/N/N");
  r.dwKind = 2;
  // Within kind 2, dwFlags chooses the text: 1 gives USBSER with the port number, 0 gives WCEUSBSH
  // without one.
  r.dwFlags = 1;
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "USBSER3");
  r.dwFlags = 0;
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "WCEUSBSH");
  r.dwKind = 4;
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "BT3");
  r.dwKind = 32;
  // Kind 32 takes its number from wIdentifier; wPort still holds 3 and is ignored.
  r.wIdentifier = 7004;
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "7004");
  r.dwKind = 8;  // unknown: the previous text stays
  EXPECT_STREQ(kxCAPIGetConnectionString(&r), "7004");
}
