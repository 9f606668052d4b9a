// Interface identifiers of the PC side: the GUID record, its 16-byte wire
// form (the in-memory layout of a little-endian PC) and the parser of its
// braced text form.
#pragma once

#include <windows.h>

#include <cstdint>

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, IID, *LPIID;
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits in either
// case, nothing before or after); E_INVALIDARG for anything else.
HRESULT IIDFromString(const WCHAR* text, LPIID iid);

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const IID& REFIID;
typedef GUID* LPGUID;

// A new random identifier (version 4); E_INVALIDARG for a null out,
// E_FAIL when the system gives no random bytes.
HRESULT CoCreateGuid(LPGUID out);
// The braced upper-case text form, allocated for the caller, who frees it
// with CoTaskMemFree; E_INVALIDARG for a null out.
HRESULT StringFromIID(REFIID iid, LPOLESTR* out);
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* p);

namespace ce {
void guid_to_bytes(const GUID& g, uint8_t out[16]);
GUID guid_from_bytes(const uint8_t in[16]);
}  // namespace ce
