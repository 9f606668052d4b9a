// The texts the music views compose: counters, song sizes and durations,
// the year of a date, the file format of a path, and the library's
// "Unknown" shown in the user's language.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"

// "index+1" (or "-" outside 0 .. count-1), the separator, "count" (or "-"
// when 0 or less): "1/3".
std::u16string MvCounterText(int32_t index, int32_t count, const std::u16string& separator);
// "0KB", "%dKB" below 1 MiB, else "%d.%dM" with the first decimal of the
// rest; any size, also 4 GiB and more.
std::u16string MvSizeText(uint64_t bytes);
// "%02d:%02d" below an hour, else "%02d:%02d:%02d"; hours not bounded.
std::u16string MvDurationText(uint64_t milliseconds);
// The decimal number of the first four characters, 0 when there is none.
int32_t MvYearOf(const WCHAR* date);
// The characters after the last '.', ASCII upper-cased; empty without one.
std::u16string MvFormatOf(const WCHAR* path);
// The library's word for a missing artist, album or genre (exact match).
bool MvIsUnknown(const WCHAR* text);
// The text, or the replacement when it is the library's "Unknown".
std::u16string MvShown(const WCHAR* text, const std::u16string& replacement);
// The path shown in the "in use" message: without its first 6 characters
// (the whole path when it is not longer).
std::u16string MvInUsePath(const WCHAR* path);
// Copies at most chars - 1 characters and the terminator.
void MvCopy(WCHAR* out, int32_t chars, const std::u16string& text);
