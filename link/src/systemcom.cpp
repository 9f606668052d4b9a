// Serial port enumeration from the registry's serial device map.
#include "link/systemcom.h"

#include <ce/registry.h>
#include <ce/utf.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "scan.h"

const char* ovnCSystemCom::Prefix(BYTE kind) {
  return kind == kComUsbSerial ? "USBSER" : kind == kComBluetooth ? "BT" : "COM";
}

const char* ovnCSystemCom::SearchText(BYTE kind) {
  return kind == kComUsbSerial ? "USB" : kind == kComBluetooth ? "Bt" : "Serial";
}

ovnCSystemCom::ovnCSystemCom(BYTE kind, const char* name) : m_bKind(kind) {
  std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
}

ovnCSystemCom::ovnCSystemCom(BYTE kind, int number) {
  if ((number & 0xFF) == 0) return;
  m_bKind = kind;
  std::snprintf(m_szName, sizeof m_szName, "%s%d", Prefix(kind), number);
}

int ovnCSystemCom::GetNumber() const {
  linkwire::detail::Scanner sc(m_szName);
  uint32_t n = 0;
  if (!(sc.Lit(Prefix(m_bKind)) && sc.U32(n))) return 0;
  return static_cast<int>(n);
}

ovnCSystemComArray::ovnCSystemComArray(BYTE kind, bool fill) : m_bKind(kind) {
  if (fill) Fill();
}

bool ovnCSystemComArray::Fill() {
  for (auto& e : m_aEntries) e.Clear();
  HKEY key = nullptr;
  int found = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, 0, &key) ==
      ERROR_SUCCESS) {
    const char* search = ovnCSystemCom::SearchText(m_bKind);
    for (DWORD i = 0;; ++i) {
      WCHAR name[130];
      BYTE data[260];
      DWORD nameChars = 130, dataBytes = sizeof data - 2, type = 0;
      if (RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &dataBytes) !=
          ERROR_SUCCESS)
        break;
      if (dataBytes < 2) continue;
      data[dataBytes] = data[dataBytes + 1] = 0;
      std::string valueName = ce::to_utf8(std::u16string(name, nameChars));
      if (valueName.find(search) == std::string::npos) continue;
      std::u16string wide(reinterpret_cast<const char16_t*>(data), dataBytes / 2);
      std::string text = ce::to_utf8(wide.c_str());
      linkwire::detail::Scanner sc(text.c_str());
      uint32_t number = 0;
      if (!(sc.Lit("COM") && sc.U32(number))) number = 0;
      ovnCSystemCom entry(m_bKind, static_cast<int>(number));
      if (!entry.IsSet()) continue;
      for (auto& e : m_aEntries) {
        if (!e.IsSet()) {
          e = entry;
          ++found;
          break;
        }
      }
    }
    RegCloseKey(key);
  }
  if (found > 0 || m_bKind != kComSerial) return true;
  for (int i = 0; i < 4; ++i) m_aEntries[i] = ovnCSystemCom(kComSerial, i + 1);
  return false;
}

int ovnCSystemComArray::GetCount() const {
  int n = 0;
  for (const auto& e : m_aEntries)
    if (e.IsSet()) ++n;
  return n;
}

BYTE ovnCSystemComArray::IndexOf(const char* name) const {
  if (!name) return 255;
  int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (std::strcmp(m_aEntries[i].GetName(), name) == 0) return static_cast<BYTE>(i);
  return 255;
}

BYTE ovnCSystemComArray::IndexOfPort(int number) const {
  ovnCSystemCom probe(m_bKind, number);
  return probe.IsSet() ? IndexOf(probe.GetName()) : 255;
}
