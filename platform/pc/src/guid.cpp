#include "ce/guid.h"

#include <ce/bytes.h>

namespace {

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads n hexadecimal digits at text[at]; false at a non-digit or the end.
bool Hex(const WCHAR* text, int at, int n, uint32_t& v) {
  v = 0;
  for (int i = 0; i < n; ++i) {
    const int d = HexDigit(text[at + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

}  // namespace

HRESULT IIDFromString(const WCHAR* text, LPIID iid) {
  if (!text || !iid) return E_INVALIDARG;
  // Every position is checked in order, so a short text stops at its end.
  static const char kForm[] = "{........-....-....-....-............}";
  for (int i = 0; i < 38; ++i) {
    if (text[i] == 0) return E_INVALIDARG;
    if (kForm[i] != '.' && text[i] != static_cast<WCHAR>(kForm[i])) return E_INVALIDARG;
    if (kForm[i] == '.' && HexDigit(text[i]) < 0) return E_INVALIDARG;
  }
  if (text[38] != 0) return E_INVALIDARG;
  GUID g{};
  uint32_t v = 0;
  Hex(text, 1, 8, v);
  g.Data1 = v;
  Hex(text, 10, 4, v);
  g.Data2 = static_cast<WORD>(v);
  Hex(text, 15, 4, v);
  g.Data3 = static_cast<WORD>(v);
  const int at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    Hex(text, at[i], 2, v);
    g.Data4[i] = static_cast<BYTE>(v);
  }
  *iid = g;
  return S_OK;
}

namespace ce {

void guid_to_bytes(const GUID& g, uint8_t out[16]) {
  put_le32(out, g.Data1);
  put_le16(out + 4, g.Data2);
  put_le16(out + 6, g.Data3);
  for (int i = 0; i < 8; ++i) out[8 + i] = g.Data4[i];
}

GUID guid_from_bytes(const uint8_t in[16]) {
  GUID g{};
  g.Data1 = get_le32(in);
  g.Data2 = get_le16(in + 4);
  g.Data3 = get_le16(in + 6);
  for (int i = 0; i < 8; ++i) g.Data4[i] = in[8 + i];
  return g;
}

}  // namespace ce
