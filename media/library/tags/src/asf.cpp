// ASF (WMA) header objects: content descriptions, file properties, codec
// list, stream bit rates and the WM/Picture of the extended content
// description or of the metadata library inside the header extension.
// Every object is GUID (16), size (64-bit LE, header included), data; the
// header object holds the others from offset 30. Texts are UTF-16 LE.
#include <cstring>
#include <string>
#include <vector>

#include "tagio.h"

namespace tags {

namespace {

// Reads tags and the cover picture from the header of an ASF file. The two entry points at the end
// open a Reader and call FindObject once per object kind; it returns a file offset, from which
// each Read function takes its fields at fixed distances. The enum values double as row numbers in
// kGuids, so the two lists must keep the same order. FindAnyPicture tries the extended content
// description first and the metadata library second, and both callers go through it. Nothing is
// shared between steps except the Reader and the MediaTagInfo being filled, where a later step can
// overwrite the bit rate of an earlier one.
enum AsfKind : int32_t {
  kAsfExtendedContent = 0,
  kAsfStreamBitrates = 1,
  kAsfContent = 2,
  kAsfHeaderExtension = 3,
  kAsfMetadataLibrary = 4,
  kAsfFileProperties = 5,
  kAsfCodecList = 6,
  kAsfHeader = 7,
};

// GUIDs in their stored order (first three fields little-endian).
const uint8_t kGuids[8][16] = {
    {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11, 0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8,
     0x50},
    {0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11, 0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2,
     0xB2},
    {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE,
     0x6C},
    {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11, 0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53,
     0x65},
    {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49, 0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70,
     0x54},
    {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53,
     0x65},
    {0x40, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11, 0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48,
     0xF6},
    {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE,
     0x6C},
};

// Returns the row of kGuids that equals the 16 bytes, which is also the AsfKind value. The -1 for
// an unknown GUID equals no kind, so the searches simply step over objects they don't know.
int32_t KindOf(const uint8_t* guid) {
  for (int32_t k = 0; k < 8; ++k)
    if (std::memcmp(guid, kGuids[k], 16) == 0) return k;
  return -1;
}

// Like U32 and U64 below, leaves *v untouched when the read fails; callers that set it to 0
// beforehand can rely on that.
bool U16(Reader& r, int64_t at, uint32_t* v) {
  uint8_t b[2];
  if (!r.ReadAt(at, b, 2)) return false;
  *v = Le16(b);
  return true;
}
bool U32(Reader& r, int64_t at, uint32_t* v) {
  uint8_t b[4];
  if (!r.ReadAt(at, b, 4)) return false;
  *v = Le32(b);
  return true;
}
bool U64(Reader& r, int64_t at, uint64_t* v) {
  uint8_t b[8];
  if (!r.ReadAt(at, b, 8)) return false;
  *v = Le64(b);
  return true;
}
// Replaces *out with n bytes from the file. The length comes from the file, so it is held against
// the file size before memory is taken: a field claiming 4 GB in a 5 MB file fails here rather
// than allocating. A length of 0 succeeds with an empty vector and no read.
bool Bytes(Reader& r, int64_t at, int64_t n, std::vector<uint8_t>* out) {
  if (n < 0 || n > r.size()) return false;
  out->assign(static_cast<size_t>(n), 0);
  return n == 0 || r.ReadAt(at, out->data(), n);
}

// UTF-16 LE bytes up to their NUL as a string.
std::u16string Wide(const std::vector<uint8_t>& b) {
  std::u16string s;
  // The i + 1 bound drops an odd last byte instead of reading past the vector.
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(Le16(b.data() + i));
    if (!c) break;
    s += c;
  }
  return s;
}
// Compares UTF-16 units with plain ASCII, case included. A text equal to the prefix matches too,
// which Equals builds on by adding the length test.
bool StartsWith(const std::u16string& s, const char* p) {
  const size_t n = std::strlen(p);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (s[i] != static_cast<char16_t>(p[i])) return false;
  return true;
}
bool Equals(const std::u16string& s, const char* p) {
  return s.size() == std::strlen(p) && StartsWith(s, p);
}

// Searches the header's objects (or, with `within`, the objects in
// [from, end)) for a kind. 0 with the offset; 11 not an ASF file; 7 none; 8.
int32_t FindObject(Reader& r, int32_t kind, int64_t* offset) {
  uint8_t guid[16];
  if (!r.ReadAt(0, guid, 16)) return kTagReadFail;
  if (KindOf(guid) != kAsfHeader) return kTagBadType;
  uint64_t headerSize = 0;
  uint32_t count = 0;
  if (!U64(r, 16, &headerSize) || !U32(r, 24, &count)) return kTagReadFail;
  // A header size larger than the file is cut to the file size, so the walk below never steps
  // beyond it and end fits a signed offset.
  int64_t end =
      headerSize > static_cast<uint64_t>(r.size()) ? r.size() : static_cast<int64_t>(headerSize);
  int64_t pos = 30;
  for (uint32_t i = 0; i < count && pos < end; ++i) {
    if (!r.ReadAt(pos, guid, 16)) return kTagReadFail;
    // The match is tested before the object's size is read, so a caller that depends on the size
    // must check it itself, as ReadFileProperties does.
    if (KindOf(guid) == kind) {
      *offset = pos;
      return kTagOk;
    }
    uint64_t size = 0;
    if (!U64(r, pos + 16, &size)) return kTagReadFail;
    // An object is at least its own 24-byte head and must end inside the header. With end at 5000,
    // an object at 30 of size 104 leads on to 134, while one claiming 6000 ends the search as not
    // found.
    if (size < 24 || size > static_cast<uint64_t>(end - pos)) return kTagMissing;
    pos += static_cast<int64_t>(size);
  }
  return kTagMissing;
}

// Finds the metadata library, which is nested in the header extension and so is out of
// FindObject's reach. The extension's data size stands at 42, after the 24-byte head and 18
// further bytes, and the nested objects begin at 46. For an extension at 134 that means the size
// is read at 176 and the first nested object at 180.
int32_t FindMetadataLibrary(Reader& r, int64_t* offset) {
  int64_t ext = 0;
  int32_t status = FindObject(r, kAsfHeaderExtension, &ext);
  if (status != kTagOk) return status;
  uint32_t dataSize = 0;
  if (!U32(r, ext + 42, &dataSize)) return kTagReadFail;
  if (dataSize == 0) return kTagMissing;
  int64_t pos = ext + 46;
  const int64_t end = pos + dataSize;
  // Goes on only while a whole 24-byte object head fits, which also keeps end - pos positive for
  // the unsigned comparison below.
  while (pos + 24 <= end) {
    uint8_t guid[16];
    if (!r.ReadAt(pos, guid, 16)) return kTagReadFail;
    if (KindOf(guid) == kAsfMetadataLibrary) {
      *offset = pos;
      return kTagOk;
    }
    uint64_t size = 0;
    if (!U64(r, pos + 16, &size)) return kTagReadFail;
    if (size < 24 || size > static_cast<uint64_t>(end - pos)) return kTagMissing;
    pos += static_cast<int64_t>(size);
  }
  return kTagMissing;
}

// Lowers A to Z before comparing, so "IMAGE/PNG" is taken as PNG. An unlisted type gives
// kTagPictureNone, which is no failure: ParsePicture still reports the picture's place and size.
int32_t MimeFormat(const std::u16string& mime) {
  std::string m;
  for (char16_t c : mime) m += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (m == "image/png") return kTagPicturePng;
  if (m == "image/jpeg" || m == "image/jpg") return kTagPictureJpeg;
  if (m == "image/bmp") return kTagPictureBmp;
  if (m == "image/gif") return kTagPictureGif;
  return kTagPictureNone;
}

// Where a picture lies, not its bytes: offset counts from the start of the file, so
// AsfReadCoverPicture can read the data in a separate step.
struct Picture {
  int32_t format = 0;
  int64_t offset = 0;
  int64_t size = 0;
};

// A WM/Picture value at [at, at + length).
int32_t ParsePicture(Reader& r, int64_t at, int64_t length, Picture* out) {
  std::vector<uint8_t> v;
  if (!Bytes(r, at, length, &v)) return kTagReadFail;
  // The first five bytes are one type byte, skipped here, and the 32-bit length of the picture
  // data; a shorter value has no length to read.
  if (length < 5) return kTagReadFail;
  const int64_t dataLength = Le32(v.data() + 1);
  // The MIME text starts at 5. "image/png" takes 18 bytes and its NUL 2, so the description starts
  // at 25; if that is empty, its NUL moves i to 27.
  size_t i = 5;
  std::u16string mime;
  for (; i + 1 < v.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(Le16(v.data() + i));
    if (!c) break;
    mime += c;
  }
  // The loop ended without meeting the NUL, so the value is cut off inside the text.
  if (i + 1 >= v.size()) return kTagReadFail;
  i += 2;
  for (; i + 1 < v.size(); i += 2)
    if (v[i] == 0 && v[i + 1] == 0) break;
  if (i + 1 >= v.size()) return kTagReadFail;
  i += 2;
  // The picture is the value's last bytes; it cannot reach into the texts.
  if (dataLength > length - static_cast<int64_t>(i)) return kTagReadFail;
  out->format = MimeFormat(mime);
  out->offset = at + length - dataLength;
  out->size = dataLength;
  return kTagOk;
}

// Walks the records of either object for the first one named WM/Picture. The layouts differ: a
// library record has a fixed 12-byte head with a 32-bit value length, then name and value; an
// extended content record has the name between its two 16-bit lengths, so the second can only be
// found once the first is known.
int32_t FindPicture(Reader& r, int64_t object, bool library, Picture* out) {
  uint32_t count = 0;
  if (!U16(r, object + 24, &count)) return kTagReadFail;
  int64_t pos = object + 26;
  std::vector<uint8_t> name;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameLength = 0, valueLength = 0;
    int64_t nameAt, valueAt;
    if (library) {
      uint32_t dataLength = 0;
      if (!U16(r, pos + 4, &nameLength) || !U32(r, pos + 8, &dataLength)) return kTagReadFail;
      nameAt = pos + 12;
      valueAt = nameAt + nameLength;
      valueLength = dataLength;
    } else {
      if (!U16(r, pos, &nameLength)) return kTagReadFail;
      nameAt = pos + 2;
      // Skips the 2-byte value type that sits between the name and the value length.
      if (!U16(r, nameAt + nameLength + 2, &valueLength)) return kTagReadFail;
      valueAt = nameAt + nameLength + 4;
    }
    if (!Bytes(r, nameAt, nameLength, &name)) return kTagReadFail;
    // The first record with this name decides the result, even when its value doesn't parse; later
    // ones are not tried.
    if (Equals(Wide(name), "WM/Picture")) return ParsePicture(r, valueAt, valueLength, out);
    pos = valueAt + valueLength;
    if (pos > r.size()) return kTagReadFail;
  }
  return kTagNoPicture;
}

// A UTF-16 value into a field: value + two zero bytes, length + 2.
int32_t SetWideValue(TagText* field, const std::vector<uint8_t>& v) {
  // An empty value only marks the encoding; SetText is not called and the field's text stays as it
  // was.
  if (v.empty()) {
    field->encoding = kTagUtf16;
    return kTagOk;
  }
  const int32_t n = static_cast<int32_t>(v.size());
  return SetText(field, kTagUtf16, v.data(), n, n + 2);
}

int32_t ReadExtendedContent(Reader& r, MediaTagInfo* info, int64_t object) {
  uint32_t count = 0;
  if (!U16(r, object + 24, &count)) return kTagReadFail;
  int64_t pos = object + 26;
  std::vector<uint8_t> name, value;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameLength = 0, type = 0, valueLength = 0;
    if (!U16(r, pos, &nameLength)) return kTagReadFail;
    if (!Bytes(r, pos + 2, nameLength, &name)) return kTagReadFail;
    const int64_t at = pos + 2 + nameLength;
    if (!U16(r, at, &type) || !U16(r, at + 2, &valueLength)) return kTagReadFail;
    const int64_t valueAt = at + 4;
    // Moves on to the next record before the name is looked at, so each continue below is free to
    // leave without reading the value.
    pos = valueAt + valueLength;
    const std::u16string n = Wide(name);
    TagText* field = nullptr;
    if (StartsWith(n, "WM/Year")) {
      if (!Bytes(r, valueAt, valueLength, &value)) return kTagReadFail;
      // Type 3 holds the year as a 32-bit number; the mask clears the top bit so that the result
      // can't turn negative. Other values are read as UTF-16 digits up to the first non-digit, so
      // "2004-05" gives 2004.
      if (type == 3 && valueLength >= 4) {
        info->year = static_cast<int32_t>(Le32(value.data()) & 0x7FFFFFFF);
      } else {
        int64_t year = 0;
        for (size_t k = 0; k + 1 < value.size(); k += 2) {
          const uint16_t c = Le16(value.data() + k);
          // No digit is added once year has nine of them, so the largest result, 999999999, still
          // fits in 32 bits.
          if (c < '0' || c > '9' || year > 99999999) break;
          year = year * 10 + (c - '0');
        }
        info->year = static_cast<int32_t>(year);
      }
      continue;
    }
    // The genre name must match in full, or WM/GenreID would be stored in the same field.
    if (Equals(n, "WM/Genre"))
      field = &info->genre;
    else if (StartsWith(n, "WM/AlbumTitle"))
      field = &info->album;
    else if (StartsWith(n, "WM/AlbumCoverURL"))
      field = &info->coverUrl;
    if (!field) continue;
    if (!Bytes(r, valueAt, valueLength, &value)) return kTagReadFail;
    const int32_t status = SetWideValue(field, value);
    if (status != kTagOk) return status;
  }
  return kTagOk;
}

// Five 16-bit lengths stand at 24 and the texts follow back to back from 34 in the same order.
// With lengths 10 and 8, the title is at 34 and the artist at 44. The fifth text has no field and
// is read without being stored.
int32_t ReadContentDescription(Reader& r, MediaTagInfo* info, int64_t object) {
  uint8_t lengths[10];
  if (!r.ReadAt(object + 24, lengths, 10)) return kTagReadFail;
  int64_t pos = object + 34;
  std::vector<uint8_t> s;
  TagText* fields[5] = {&info->title, &info->artist, &info->copyright, &info->comment.text,
                        nullptr};
  for (int32_t k = 0; k < 5; ++k) {
    const uint16_t n = Le16(lengths + 2 * k);
    if (!Bytes(r, pos, n, &s)) return kTagReadFail;
    pos += n;
    // An empty text leaves its field alone, except for the title, which is set even when empty.
    // pos has already moved past the text, so skipping keeps the next one aligned.
    if (!fields[k] || (k > 0 && n == 0)) continue;
    const int32_t status = SetText(fields[k], kTagUtf16, s.data(), n, n + 2);
    if (status != kTagOk) return status;
  }
  return kTagOk;
}

int32_t ReadFileProperties(Reader& r, MediaTagInfo* info, int64_t object) {
  uint64_t duration = 0, size = 0, preroll = 0;
  uint32_t rate = 0;
  if (!U64(r, object + 64, &duration) || !U64(r, object + 16, &size)) return kTagReadFail;
  // The play duration counts the preroll (milliseconds at 80) too.
  if (U64(r, object + 80, &preroll) && preroll < duration / 10000) duration -= preroll * 10000;
  const uint64_t seconds = duration / 10000000ull;
  info->duration = seconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(seconds);
  // The bit rate is the last four bytes of the object, so its position depends on the stated size;
  // 28 is the head plus that field. The duration is already stored when this fails.
  if (size < 28 || size > static_cast<uint64_t>(r.size())) return kTagReadFail;
  if (!U32(r, object + static_cast<int64_t>(size) - 4, &rate)) return kTagReadFail;
  info->bitRate = static_cast<int32_t>(rate & 0x7FFFFFFF);
  return kTagOk;
}

// Walks the codec entries and takes bit rate and sample rate from the description text of those
// with type 2. Name and description lengths count UTF-16 characters and are doubled, while the
// length of the trailing codec data counts bytes.
int32_t ReadCodecList(Reader& r, MediaTagInfo* info, int64_t object) {
  uint32_t count = 0;
  if (!U32(r, object + 40, &count)) return kTagReadFail;
  int64_t pos = object + 44;
  std::vector<uint8_t> d;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t type = 0, nameChars = 0, descChars = 0, infoBytes = 0;
    if (!U16(r, pos, &type) || !U16(r, pos + 2, &nameChars)) return kTagReadFail;
    pos += 4 + 2 * static_cast<int64_t>(nameChars);
    if (!U16(r, pos, &descChars)) return kTagReadFail;
    if (type == 2) {
      if (!Bytes(r, pos + 2, 2 * static_cast<int64_t>(descChars), &d)) return kTagReadFail;
      // Collects the first two runs of digits. "128 kbps, 44 kHz, stereo" gives 128 and 44, stored
      // as 128000 and 44000. In "44.1 kHz" the point ends the run, so the rate is still 44000.
      int64_t runs[2] = {0, 0};
      int32_t run = -1;
      bool inDigits = false;
      for (size_t k = 0; k + 1 < d.size() && run < 2; k += 2) {
        const uint8_t c = d[k];
        if (c >= '0' && c <= '9') {
          if (!inDigits) {
            if (++run >= 2) break;
            inDigits = true;
          }
          if (runs[run] < 1000000) runs[run] = runs[run] * 10 + (c - '0');
        } else {
          inDigits = false;
        }
      }
      // A run that is missing or zero leaves the earlier value of info in place.
      if (runs[0] > 0) info->bitRate = static_cast<int32_t>(runs[0] * 1000);
      if (runs[1] > 0) info->sampleRate = static_cast<int32_t>(runs[1] * 1000);
    }
    pos += 2 + 2 * static_cast<int64_t>(descChars);
    if (!U16(r, pos, &infoBytes)) return kTagReadFail;
    pos += 2 + infoBytes;
  }
  return kTagOk;
}

int32_t ReadStreamBitrates(Reader& r, MediaTagInfo* info, int64_t object) {
  uint32_t count = 0;
  if (!U16(r, object + 24, &count)) return kTagReadFail;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rate = 0;
    // Each record is 6 bytes with the rate 2 bytes in, so the second record's rate is at object +
    // 34. The last rate that isn't zero is the one kept.
    if (!U32(r, object + 26 + 6 * static_cast<int64_t>(i) + 2, &rate)) return kTagReadFail;
    if (rate) info->bitRate = static_cast<int32_t>(rate & 0x7FFFFFFF);
  }
  return kTagOk;
}

int32_t FindAnyPicture(Reader& r, int64_t extended, Picture* picture) {
  int32_t status = FindPicture(r, extended, false, picture);
  // Any failure in the extended content, not just a missing picture, leads on to the metadata
  // library, and its status is then the one returned.
  if (status == kTagOk) return status;
  int64_t library = 0;
  status = FindMetadataLibrary(r, &library);
  if (status != kTagOk) return status;
  return FindPicture(r, library, true, picture);
}

}  // namespace

}  // namespace tags

using namespace tags;

int32_t AsfReadTags(SysFile* stream, MediaTagInfo* info) {
  if (!info) return kTagNullOutput;
  Reader r(stream);
  if (!r.ok()) return kTagReadFail;
  int64_t at = 0;
  int32_t status = FindObject(r, kAsfExtendedContent, &at);
  // Only a file that isn't ASF ends the work here. Other failures go on, since each object is
  // searched for separately and may still be found.
  if (status == kTagBadType) return status;
  if (status == kTagOk) {
    status = ReadExtendedContent(r, info, at);
    Picture picture;
    if (FindAnyPicture(r, at, &picture) == kTagOk) {
      info->pictureFormat = picture.format;
      info->pictureSize = static_cast<int32_t>(picture.size);
    }
  }
  if (FindObject(r, kAsfContent, &at) == kTagOk) status = ReadContentDescription(r, info, at);
  // The order from here on sets which bit rate wins: file properties first, then the codec list,
  // then the stream bit rates, each replacing the one before when it has a value. The returned
  // status is that of the stream bit rate step.
  if (FindObject(r, kAsfFileProperties, &at) == kTagOk) status = ReadFileProperties(r, info, at);
  if (FindObject(r, kAsfCodecList, &at) == kTagOk) status = ReadCodecList(r, info, at);
  status = FindObject(r, kAsfStreamBitrates, &at);
  if (status != kTagOk) return status;
  return ReadStreamBitrates(r, info, at);
}

// Hands the caller a buffer from HeapAlloc, to be released with HeapFree. The three outputs are
// written only on success.
int32_t AsfReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer) {
  Reader r(stream);
  if (!r.ok()) return kTagReadFail;
  int64_t at = 0;
  // Any failure of this search, including a file of another kind, is reported as no picture. The
  // extended content object must exist even when the picture itself is in the metadata library.
  if (FindObject(r, kAsfExtendedContent, &at) != kTagOk) return kTagNoPicture;
  Picture picture;
  const int32_t status = FindAnyPicture(r, at, &picture);
  if (status != kTagOk) return status;
  // An empty picture still gets one byte, so a null buffer can only mean lack of memory.
  uint8_t* out = HeapAlloc(picture.size > 0 ? picture.size : 1);
  if (!out) return kTagNoMemory;
  if (picture.size && !r.ReadAt(picture.offset, out, picture.size)) {
    HeapFree(out);
    return kTagReadFail;
  }
  *format = picture.format;
  *size = static_cast<int32_t>(picture.size);
  *buffer = out;
  return kTagOk;
}
