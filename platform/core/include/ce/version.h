// Version resources of programs and libraries: a VS_VERSIONINFO block
// (the platform's binary layout) that the build puts in a program's or
// library's ".ce_rsrc" section (trek_version_resource in CMake), read from
// the file without loading it. ELF files of this machine carry it there;
// PE files (Windows programs and drivers) in their resource directory.
//
// Block layout (each block 32-bit aligned): WORD length, WORD value length
// (characters for text values, bytes for binary ones), WORD type (1 text,
// 0 binary), the key (UTF-16, zero-terminated), padding, the value,
// padding, the children. The root "VS_VERSION_INFO" holds the 52-byte
// VS_FIXEDFILEINFO and a "StringFileInfo" block whose string tables
// ("040904B0") hold the named texts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ce/types.h"

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// 0 (last error ERROR_RESOURCE_DATA_NOT_FOUND) when the file has no block.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD length, LPVOID data);
// "\" gives the fixed record; "\StringFileInfo\040904b0\ProductVersion" a
// text (length in characters with its zero). Keys compare without regard
// to case. Answers into the caller's block.
BOOL VerQueryValueW(const void* block, LPCWSTR subBlock, LPVOID* value, UINT* length);

namespace ce {
// The text `query` names in the version block of `size` bytes at `block`:
// its characters up to its zero, its stated length or the end of the
// block, whichever comes first (a text without its zero, or a binary value
// under a text's name, is never read past the block). False, `out`
// untouched, when the block is malformed or has no such value.
bool version_text(const void* block, size_t size, const char16_t* query, std::u16string& out);
// A version block with the given texts in the 0x0409/1200 table; the fixed
// record's versions are taken from "FileVersion" and "ProductVersion".
std::vector<uint8_t> make_version_info(
    const std::vector<std::pair<std::u16string, std::u16string>>& strings);
// The same in the table of `language` and `codePage`, with a
// "\VarFileInfo\Translation" naming that table when `translation` is set.
std::vector<uint8_t> make_version_info(
    const std::vector<std::pair<std::u16string, std::u16string>>& strings, uint16_t language,
    uint16_t codePage, bool translation);
}  // namespace ce
