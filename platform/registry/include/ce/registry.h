// The registry, in process: a key tree under the roots HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS, with the device's
// Reg* calls and Windows status codes (0 success, 2 not found, 234 more
// data, 259 no more items, 1009 damaged hive, 1018 key deleted, ...).
// Key and value names are matched without regard to case and keep the case
// they were created with.
//
// Persistence: the tree lives in a text hive file under the device root,
// "\Windows\Registry.hiv" (format in hive.h beside the sources). Every change
// rewrites it through a temporary file and an atomic rename. On first use, or
// when the device root changes, the hive is loaded; when it does not exist
// the seed "\Windows\Registry.seed" (same format) is loaded instead, if
// present. A damaged hive or seed is refused: it is left as it is, the
// failure is written to the debug output, and every call answers
// ERROR_BADDB until ce::registry_reload() finds a sound file.
//
// Departures from the device: access masks are accepted and not enforced
// (the device ignores them too); RegDeleteKeyW deletes the key with all its
// subkeys, as on the device. Subkeys enumerate in name order without regard
// to case; values in the order they were created. Open key handles are
// values below 2^32, closed with RegCloseKey. All calls are thread-safe.
#pragma once

#include <string>

#include "ce/error.h"
#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/types.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

// The predefined roots, sign-extended as on 64-bit Windows; the 32-bit
// forms (0x80000000...) are accepted as well.
#define HKEY_CLASSES_ROOT \
  (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000000u))))
#define HKEY_CURRENT_USER \
  (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000001u))))
#define HKEY_LOCAL_MACHINE \
  (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002u))))
#define HKEY_USERS \
  (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000003u))))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_OPTION_VOLATILE 1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#ifndef ERROR_BADDB
#define ERROR_BADDB 1009u
#endif
#ifndef ERROR_BADKEY
#define ERROR_BADKEY 1010u
#endif
#ifndef ERROR_CANTOPEN
#define ERROR_CANTOPEN 1011u
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012u
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013u
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018u
#endif

// Longest key name (characters, one component) and value name.
#define CE_REG_MAX_KEY_NAME 255u
#define CE_REG_MAX_VALUE_NAME 16383u
// Largest value data kept (bytes).
#define CE_REG_MAX_VALUE_DATA (1u << 20)

// A null or empty subkey opens the key itself again. Subkey paths are
// components separated by '\'; an empty component is ERROR_BAD_PATHNAME.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Creates every missing key on the path; *disposition tells which happened.
// The class text, if given, is kept with a newly created key.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM access, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);
// Null or "" names the key's default value. With data null, *dataSize gets
// the size; with a buffer smaller than the value, ERROR_MORE_DATA and
// *dataSize gets the size (the buffer is left alone). data without dataSize
// is ERROR_INVALID_PARAMETER.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
// Stores the bytes as given (a REG_SZ caller includes the terminating NUL).
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes the subkey and everything below it; handles open on them then
// answer ERROR_KEY_DELETED. A root cannot be deleted.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Capacities are in characters and include the NUL; on success they are set
// to the length without it. ERROR_NO_MORE_ITEMS past the last entry;
// ERROR_MORE_DATA when the name (or class, or data) does not fit.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                   LPWSTR keyClass, LPDWORD classChars, PFILETIME lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameChars,
                   LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Counts and longest lengths (characters for names and class, bytes for data).
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classChars, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyChars, LPDWORD maxClassChars,
                      LPDWORD values, LPDWORD maxValueNameChars, LPDWORD maxValueBytes,
                      LPDWORD securityDescriptor, PFILETIME lastWriteTime);
// The hive is written with every change; this only reports whether the last
// write succeeded (ERROR_CANTWRITE when it did not).
LONG RegFlushKey(HKEY key);

namespace ce {

// Drops the tree held in memory (open key handles become invalid) and loads
// the hive, or the seed, of the current device root again. Returns
// ERROR_SUCCESS, or ERROR_BADDB when the file is damaged.
LONG registry_reload();

// Gives the process a tree of its own instead of the device's: the hive and
// seed at these paths (in `folder`, made when missing), under the folder
// `root` names, shared with no device program. Keys opened before become
// invalid. For a PC program, whose registry is not the device's.
void registry_use_own_hive(const char16_t* folder, const char16_t* hive, const char16_t* seed,
                           std::string (*root)());

}  // namespace ce
