// The PC's serial ports by kind, from the registry's serial device map
// (HKEY_LOCAL_MACHINE "HARDWARE\DEVICEMAP\SERIALCOMM": value names such as
// "\Device\Serial0", data "COM3"). Port names are the connection-string
// prefixes: "COM3", "USBSER1", "BT2".
#pragma once

#include <windows.h>

enum : BYTE { kComSerial = 0, kComUsbSerial = 1, kComBluetooth = 2 };

class ovnCSystemCom {
 public:
  ovnCSystemCom() = default;
  ovnCSystemCom(BYTE kind, const char* name);
  ovnCSystemCom(BYTE kind, int number);
  virtual ~ovnCSystemCom() = default;

  const char* GetName() const { return m_szName; }
  BYTE GetKind() const { return m_bKind; }
  int GetNumber() const;
  bool IsSet() const { return m_szName[0] != 0; }
  void Clear() { m_szName[0] = 0; }

  static const char* Prefix(BYTE kind);
  static const char* SearchText(BYTE kind);

 private:
  char m_szName[10] = "";
  BYTE m_bKind = 0;
};

class ovnCSystemComArray {
 public:
  ovnCSystemComArray() = default;
  ovnCSystemComArray(BYTE kind, bool fill);
  virtual ~ovnCSystemComArray() = default;

  // Lists the ports of the array's kind; false only for the serial kind
  // when none was found (then COM1 to COM4 are listed).
  bool Fill();
  int GetCount() const;
  BYTE IndexOf(const char* name) const;
  BYTE IndexOfPort(int number) const;
  const ovnCSystemCom& operator[](int i) const { return m_aEntries[i]; }

 private:
  ovnCSystemCom m_aEntries[9];
  BYTE m_bKind = 0;
};
