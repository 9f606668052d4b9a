// Single-byte code pages 1252 (ANSI), 437 (OEM) and 28591 (Latin-1), and
// UTF-8, with the Windows conversion calls' buffer rules. Bytes 0x00-0x7F
// are ASCII in all of them.
#include <cstring>
#include <string>

#include "ce/codepage.h"
#include "ce/error.h"
#include "ce/utf.h"

namespace {

// 0x80-0x9F of 1252; the five bytes it leaves undefined map to the C1
// control of the same value, as the device's tables do.
const char16_t k1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const char16_t k437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

enum class Page { Ansi, Oem, Latin1, Utf8, Unknown };

Page page_of(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
    case 1252: return Page::Ansi;
    case CP_OEMCP:
    case 437: return Page::Oem;
    case 28591: return Page::Latin1;
    case CP_UTF8: return Page::Utf8;
    default: return Page::Unknown;
  }
}

char16_t byte_to_unit(Page p, unsigned char b) {
  if (b < 0x80) return b;
  if (p == Page::Oem) return k437[b - 0x80];
  if (p == Page::Ansi && b < 0xA0) return k1252[b - 0x80];
  return b;
}

// -1 when the page has no byte for the unit.
int unit_to_byte(Page p, char16_t u) {
  if (u < 0x80) return u;
  if (p == Page::Latin1) return u <= 0xFF ? u : -1;
  if (p == Page::Ansi) {
    if (u >= 0xA0 && u <= 0xFF) return u;
    for (int i = 0; i < 32; ++i)
      if (k1252[i] == u) return 0x80 + i;
    return -1;
  }
  for (int i = 0; i < 128; ++i)
    if (k437[i] == u) return 0x80 + i;
  return -1;
}

}  // namespace

int32_t MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int32_t mbBytes, LPWSTR wide,
                            int32_t wideUnits) {
  Page p = page_of(codePage);
  if (p == Page::Unknown || !mb || mbBytes == 0 || mbBytes < -1 || wideUnits < 0 ||
      (wideUnits && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = mbBytes == -1 ? std::strlen(mb) + 1 : static_cast<size_t>(mbBytes);
  std::u16string out;
  if (p == Page::Utf8) {
    out = ce::from_utf8(std::string_view(mb, n));
    if ((flags & MB_ERR_INVALID_CHARS) && out.find(u'\uFFFD') != std::u16string::npos &&
        std::string_view(mb, n).find("\xEF\xBF\xBD") == std::string_view::npos) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = byte_to_unit(p, static_cast<unsigned char>(mb[i]));
  }
  if (wideUnits == 0) return static_cast<int32_t>(out.size());
  if (out.size() > static_cast<size_t>(wideUnits)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int32_t>(out.size());
}

int32_t WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int32_t wideUnits, LPSTR mb,
                            int32_t mbBytes, LPCSTR defaultChar, LPBOOL usedDefault) {
  Page p = page_of(codePage);
  if (p == Page::Unknown || !wide || wideUnits == 0 || wideUnits < -1 || mbBytes < 0 ||
      (mbBytes && !mb) || (p == Page::Utf8 && (defaultChar || usedDefault))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (wideUnits == -1) {
    while (wide[n]) ++n;
    ++n;
  } else {
    n = static_cast<size_t>(wideUnits);
  }
  std::string out;
  bool used = false;
  if (p == Page::Utf8) {
    out = ce::to_utf8(std::u16string_view(wide, n));
  } else {
    out.resize(n);
    char def = defaultChar ? *defaultChar : '?';
    for (size_t i = 0; i < n; ++i) {
      int b = unit_to_byte(p, wide[i]);
      if (b < 0) {
        used = true;
        out[i] = def;
      } else {
        out[i] = static_cast<char>(b);
      }
    }
  }
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  if (mbBytes == 0) return static_cast<int32_t>(out.size());
  if (out.size() > static_cast<size_t>(mbBytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(mb, out.data(), out.size());
  return static_cast<int32_t>(out.size());
}

UINT GetACP() { return 1252; }
UINT GetOEMCP() { return 437; }

size_t ce_mbstowcs(WCHAR* dst, const char* src, size_t n) {
  size_t len = std::strlen(src);
  if (!dst) return len;
  size_t i = 0;
  for (; i < n && i < len; ++i)
    dst[i] = byte_to_unit(Page::Ansi, static_cast<unsigned char>(src[i]));
  if (i < n) dst[i] = 0;
  return i;
}

size_t ce_wcstombs(char* dst, const WCHAR* src, size_t n) {
  size_t len = 0;
  while (src[len]) {
    if (unit_to_byte(Page::Ansi, src[len]) < 0) return static_cast<size_t>(-1);
    ++len;
  }
  if (!dst) return len;
  size_t i = 0;
  for (; i < n && i < len; ++i) dst[i] = static_cast<char>(unit_to_byte(Page::Ansi, src[i]));
  if (i < n) dst[i] = 0;
  return i;
}

namespace ce {

std::u16string from_ansi(const char* text) {
  std::u16string out;
  for (; *text; ++text) out.push_back(byte_to_unit(Page::Ansi, static_cast<unsigned char>(*text)));
  return out;
}

std::string to_ansi(const WCHAR* text) {
  std::string out;
  for (; *text; ++text) {
    int b = unit_to_byte(Page::Ansi, *text);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace ce
