// Which kind of media a path is, its MTP format code, lower-cased paths
// and the date-time records the library writes into the catalogue.
#pragma once

#include <cstdint>
#include <string>

#include "media/sysfile.h"

constexpr int32_t kMediaNone = 0;
constexpr int32_t kMediaPhoto = 1;
constexpr int32_t kMediaMusic = 2;
constexpr int32_t kMediaVideo = 4;
constexpr int32_t kMediaAudiobook = 8;
constexpr int32_t kMediaPlaylistFile = 22;

constexpr uint16_t kFormatUndefined = 0x3000;

struct MediaDateTime {
  uint16_t year, month, day, hour, minute, second, milliseconds;
};

// The lists are the configuration's extension strings ("*.jpg;*.png"),
// searched as plain substrings; any may be null.
int32_t ClassifyMediaPath(const WCHAR* path, const WCHAR* photos, const WCHAR* music,
                          const WCHAR* videos, const WCHAR* audiobooks);
uint16_t GetMediaFormatCode(const WCHAR* path);
// ASCII A-Z only; other characters stay.
void LowerCasePath(WCHAR* text);
void GetUtcDateTime(MediaDateTime* out);
// Creation and last-write time of the record in the device's local time;
// milliseconds are left alone.
void GetFileDateTimes(const SysFileInfo& info, MediaDateTime* created, MediaDateTime* written);
// The current UTC time as the catalogue stores it.
std::u16string UtcNowText();
// "YYYY-MM-DD hh:mm:ss" into 20 characters.
void FormatMediaDateTime(const MediaDateTime& time, WCHAR out[20]);
