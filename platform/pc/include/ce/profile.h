// Writing ini files the way the PC's profile-string calls do: section and
// key names match without regard to case, every other line of the file is
// kept as it stands, and the file is made when a key is written to a
// missing one. The file's text is 8-bit (the ANSI code page).
#pragma once

#include <windows.h>

// key and value given: sets key=value in the section (section added at the
// end, key after the section's last entry when new). value null: deletes
// the key. key null: deletes the section with all its lines. FALSE with
// ERROR_INVALID_PARAMETER for a null section or file, or the file error.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
