#include "mlfiletypes.h"

#include <ce/time.h>

#include "media/sys.h"

namespace {

constexpr int32_t kLongestListedExtension = 31;
constexpr int32_t kLongestFormatExtension = 5;

const char16_t* const kPlaylists[] = {u".m3u", u".pls", u".b4s", u".wpl", u".smp",
                                      u".wax", u".wmx", u".wvx", u".ppl"};

struct FormatRow {
  const char16_t* extension;
  uint16_t code;
};
const FormatRow kFormats[] = {
    {u".aif", 0x3007},  {u".aiff", 0x3007}, {u".wav", 0x3008},  {u".mp3", 0x3009},
    {u".avi", 0x300A},  {u".mpg", 0x300B},  {u".asf", 0x300C},  {u".jpg", 0x3801},
    {u".jpeg", 0x3801}, {u".tif", 0x380D},  {u".tiff", 0x380D}, {u".bmp", 0x3804},
    {u".gif", 0x3807},  {u".png", 0x380B},  {u".wma", 0xB901},  {u".ogg", 0xB902},
    {u".aac", 0xB903},  {u".aa", 0xB904},   {u".wmv", 0xB981},  {u".mp4", 0xB982},
};

// The lower-cased extension (dot included) into out; false without a dot
// or when it is longer than `longest`.
bool Extension(const WCHAR* path, int32_t longest, WCHAR* out) {
  const WCHAR* dot = path ? SysWcsRChr(path, u'.') : nullptr;
  if (!dot || static_cast<int32_t>(SysWcsLen(dot)) > longest) return false;
  SysWcsCopy(out, dot);
  LowerCasePath(out);
  return true;
}

bool Listed(const WCHAR* list, const WCHAR* extension) {
  return list && SysWcsStr(list, extension);
}

void FromFileTime(uint32_t seconds, MediaDateTime* out) {
  if (!out) return;
  const uint64_t utc = static_cast<uint64_t>(seconds) * 10000000ull + 116444736000000000ull;
  FILETIME ft{static_cast<DWORD>(utc), static_cast<DWORD>(utc >> 32)};
  FILETIME local{};
  SYSTEMTIME st{};
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, &st);
  out->year = st.wYear;
  out->month = st.wMonth;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
}

}  // namespace

void LowerCasePath(WCHAR* text) {
  for (; text && *text; ++text)
    if (*text >= u'A' && *text <= u'Z') *text = static_cast<WCHAR>(*text + (u'a' - u'A'));
}

int32_t ClassifyMediaPath(const WCHAR* path, const WCHAR* photos, const WCHAR* music,
                          const WCHAR* videos, const WCHAR* audiobooks) {
  WCHAR extension[kLongestListedExtension + 1];
  if (!Extension(path, kLongestListedExtension, extension)) return kMediaNone;
  if (Listed(photos, extension)) return kMediaPhoto;
  if (Listed(audiobooks, extension)) return kMediaAudiobook;
  if (Listed(music, extension)) {
    // ".a" and ".aa" sit inside ".aac": they are audiobooks or nothing.
    if (SysWcsLen(extension) <= 3 && SysWcsStr(u".aa", extension)) return kMediaNone;
    return kMediaMusic;
  }
  if (Listed(videos, extension)) return kMediaVideo;
  for (const char16_t* playlist : kPlaylists)
    if (SysWcsCmp(extension, playlist) == 0) return kMediaPlaylistFile;
  return kMediaNone;
}

uint16_t GetMediaFormatCode(const WCHAR* path) {
  WCHAR extension[kLongestFormatExtension + 1];
  if (!Extension(path, kLongestFormatExtension, extension)) return kFormatUndefined;
  for (const FormatRow& row : kFormats)
    if (SysWcsCmp(extension, row.extension) == 0) return row.code;
  return kFormatUndefined;
}

void GetUtcDateTime(MediaDateTime* out) {
  if (!out) return;
  SYSTEMTIME st{};
  GetSystemTime(&st);
  *out = MediaDateTime{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                       st.wMinute, st.wSecond, st.wMilliseconds};
}

void GetFileDateTimes(const SysFileInfo& info, MediaDateTime* created, MediaDateTime* written) {
  FromFileTime(info.created, created);
  FromFileTime(info.lastWrite, written);
}

void FormatMediaDateTime(const MediaDateTime& t, WCHAR out[20]) {
  SysSwprintf(out, 20, u"%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute,
              t.second);
}

std::u16string UtcNowText() {
  MediaDateTime t{};
  GetUtcDateTime(&t);
  WCHAR text[20];
  FormatMediaDateTime(t, text);
  return text;
}
