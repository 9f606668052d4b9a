#include "ce/guid.h"

#include <sys/random.h>

#include <ce/bytes.h>

#include <cerrno>
#include <cstdlib>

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

HRESULT CoCreateGuid(LPGUID out) {
  if (!out) return E_INVALIDARG;
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof(bytes)) {
    const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return E_FAIL;
    got += static_cast<size_t>(n);
  }
  GUID g = ce::guid_from_bytes(bytes);
  g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);
  g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
  *out = g;
  return S_OK;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  static const char kDigits[] = "0123456789ABCDEF";
  int at = 0;
  auto put = [&](uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) (*out)[at++] = kDigits[(v >> (4 * i)) & 0xF];
  };
  (*out)[at++] = u'{';
  put(iid.Data1, 8);
  (*out)[at++] = u'-';
  put(iid.Data2, 4);
  (*out)[at++] = u'-';
  put(iid.Data3, 4);
  (*out)[at++] = u'-';
  put(iid.Data4[0], 2);
  put(iid.Data4[1], 2);
  (*out)[at++] = u'-';
  for (int i = 2; i < 8; ++i) put(iid.Data4[i], 2);
  (*out)[at++] = u'}';
  (*out)[at] = 0;
  return S_OK;
}

void* CoTaskMemAlloc(size_t size) { return std::malloc(size); }
void CoTaskMemFree(void* p) { std::free(p); }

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
