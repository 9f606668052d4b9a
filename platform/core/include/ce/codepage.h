// Code pages: each byte is one UTF-16 unit in the single-byte pages the
// programs assume (CP_ACP = 1252 "ANSI", CP_OEMCP = 437 "OEM", plus 28591
// Latin-1), and CP_UTF8. Our own tables; the host locale is never used.
#pragma once

#include <string>

#include "ce/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_DEFAULTCHAR 0x00000040u

// Windows rules: a length of -1 takes the text up to and including its NUL;
// a destination size of 0 returns the size needed; a destination too small
// fails with ERROR_INSUFFICIENT_BUFFER. Unknown code pages fail with
// ERROR_INVALID_PARAMETER.
int32_t MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int32_t mbBytes, LPWSTR wide,
                            int32_t wideUnits);
// Units that the code page lacks become the default character ('?' unless
// given) and set *usedDefault.
int32_t WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int32_t wideUnits, LPSTR mb,
                            int32_t mbBytes, LPCSTR defaultChar, LPBOOL usedDefault);

UINT GetACP();
UINT GetOEMCP();

// mbstowcs/wcstombs as the device's C library does them, in code page 1252:
// with a null destination the length is returned; otherwise at most n units
// are written, NUL included when it fits. Returns (size_t)-1 for wide text
// that 1252 cannot hold.
size_t ce_mbstowcs(WCHAR* dst, const char* src, size_t n);
size_t ce_wcstombs(char* dst, const WCHAR* src, size_t n);

namespace ce {
// Whole-string helpers in code page 1252.
std::u16string from_ansi(const char* text);
std::string to_ansi(const WCHAR* text);
}  // namespace ce
