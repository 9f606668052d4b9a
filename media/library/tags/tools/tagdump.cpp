// tagdump: prints what the tag readers and the Exif reader find in files
// of the host, one "key=value" line each (texts in UTF-8), for checking
// the readers against other tools. Usage: tagdump FILE...
// Each file is opened through the device layer with its own folder as the
// device root.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "media/exifreader.h"
#include "media/tagreader.h"

namespace {

// Joins surrogate pairs before encoding: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600, written as F0 9F 98 80. A surrogate without its partner is encoded by itself in three
// bytes.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // The bounds test comes before s[i + 1] is read, and the ++i in the next line uses up the low
    // half so that the loop doesn't write it again.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The shift binds tighter than the or: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A field's text up to its terminator; 8-bit texts as Latin-1.
std::string Text(const TagText& t) {
  // The empty string returned here makes Line() print nothing for the field.
  if (t.length <= 0 || !t.data) return {};
  std::u16string s;
  // Only the UTF-16 branch uses the length as a bound. The other two run to a NUL byte, which
  // their data must therefore hold.
  switch (t.encoding) {
    case kTagUtf16:
      for (int32_t i = 0; i + 1 < t.length + 2; i += 2) {
        const char16_t c = static_cast<char16_t>(ce::get_le16(t.data + i));
        if (!c) break;
        s += c;
      }
      return Utf8(s);
    case kTagUtf8: return std::string(reinterpret_cast<const char*>(t.data));
    default:
      for (const uint8_t* p = t.data; *p; ++p) s += static_cast<char16_t>(*p);
      // ID3v1 fields are blank- or NUL-padded to 30 bytes.
      while (!s.empty() && s.back() == u' ') s.pop_back();
      return Utf8(s);
  }
}

// An empty text prints no line, while the overload for numbers prints zeros too; a reader of the
// output can tell the two apart.
void Line(const char* key, const std::string& value) {
  if (!value.empty()) std::printf("%s=%s\n", key, value.c_str());
}
void Line(const char* key, int64_t value) {
  std::printf("%s=%lld\n", key, static_cast<long long>(value));
}

// Fails only when no info can be made. The reader's status is printed as a value and leaves the
// exit code alone, and the fields are printed whatever it says.
int DumpTags(SysFile* stream, int32_t type) {
  MediaTagInfo* info = MediaTagInfoCreate();
  if (!info) return 1;
  const int32_t status = TagReadStream(stream, type, info);
  Line("status", status);
  Line("title", Text(info->title));
  Line("artist", Text(info->artist));
  Line("album", Text(info->album));
  Line("genre", Text(info->genre));
  Line("comment", Text(info->comment.text));
  Line("copyright", Text(info->copyright));
  Line("composer", Text(info->composer));
  Line("year", info->year);
  Line("track", info->track);
  Line("tracktotal", info->trackTotal);
  Line("duration", info->duration);
  Line("bitrate", info->bitRate);
  Line("samplerate", info->sampleRate);
  Line("pictureformat", info->pictureFormat);
  Line("picturesize", info->pictureSize);
  MediaTagInfoFree(info);
  return 0;
}

int DumpExif(SysFile* stream) {
  // Starts as null, so a read that delivers nothing ends after the status line instead of reading
  // fields.
  ExifInfo* x = nullptr;
  const int32_t status = ExifRead(stream, &x, kExifParse);
  Line("status", status);
  if (!x) return 0;
  if (x->make) Line("make", x->make);
  if (x->model) Line("model", x->model);
  // From here on the present flags decide, so a number the file doesn't hold isn't printed as 0.
  if (x->present[kExifDateTimeOriginal]) Line("datetimeoriginal", x->dateTimeOriginal);
  if (x->present[kExifDateTime]) Line("datetime", x->dateTime);
  if (x->present[kExifPixelXDimension]) Line("width", x->pixelXDimension);
  if (x->present[kExifPixelYDimension]) Line("height", x->pixelYDimension);
  if (x->present[kExifOrientation]) Line("orientation", x->orientation);
  ExifFree(x);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tagdump FILE...\n");
    return 2;
  }
  int result = 0;
  for (int i = 1; i < argc; ++i) {
    // Made absolute so that a bare name has a parent folder too: song.mp3 in /tmp gives the root
    // /tmp and the device path \song.mp3.
    const std::filesystem::path path = std::filesystem::absolute(argv[i]);
    ce::set_device_root(path.parent_path().string());
    const std::u16string device = u"\\" + path.filename().u16string();
    std::printf("file=%s\n", path.filename().string().c_str());
    SysFile* stream = SysFileOpen(reinterpret_cast<const WCHAR*>(device.c_str()), 1);
    if (!stream) {
      std::printf("status=%d\n", kTagCannotOpen);
      // Remembered for the exit code while the remaining files are still dumped.
      result = 1;
      continue;
    }
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int32_t type = TagFileTypeFromPath(reinterpret_cast<const WCHAR*>(device.c_str()));
    // The extension picks the Exif reader before the tag type is looked at, so a negative type
    // doesn't stop a JPEG. For other files it prints a status and leaves the exit code as it was.
    if (ext == ".jpg" || ext == ".jpeg")
      result |= DumpExif(stream);
    else if (type < 0)
      std::printf("status=%d\n", kTagBadType);
    else
      result |= DumpTags(stream, type);
    // All three branches come through here, so a stream that was opened is closed once before the
    // next file changes the device root.
    SysFileClose(stream);
  }
  return result;
}
