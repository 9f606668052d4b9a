// MP4-family boxes (ISO/IEC 14496-12/14): the movie header, the item list
// of moov/udta/meta/ilst, and per track the media time scale and the
// average bit rate of an "mp4a" sample entry's esds descriptors.
// Box: size (32-bit BE, whole box), type (4); size 1: a 64-bit size
// follows and the header is 16 bytes. Item: header, then a "data" box:
// size, "data", version + 3-byte type (last byte the value type), locale,
// value.
#include <cmath>
#include <cstring>
#include <vector>

#include "tagio.h"

namespace tags {

namespace {

// `size` counts the header too, so the next box starts at offset + size and the content at offset
// + header.
struct Box {
  int64_t offset = 0;
  int64_t size = 0;
  int32_t header = 8;
};

// Reads the box header at `at`; 7 for sizes of 0 or 2 to 7, 8 when short.
int32_t ReadBox(Reader& r, int64_t at, Box* box, uint8_t type[4]) {
  uint8_t h[16];
  if (!r.ReadAt(at, h, 8)) return kTagReadFail;
  std::memcpy(type, h + 4, 4);
  box->offset = at;
  box->header = 8;
  uint64_t size = Be32(h);
  if (size == 1) {
    if (!r.ReadAt(at + 8, h + 8, 8)) return kTagReadFail;
    size = Be64(h + 8);
    box->header = 16;
  }
  // The lower bound guarantees that a walk over boxes advances with each one it reads. The upper
  // bound leaves room to add a size to a file position without overflow.
  if (size < static_cast<uint64_t>(box->header) || size > static_cast<uint64_t>(INT64_MAX / 2))
    return kTagMissing;
  box->size = static_cast<int64_t>(size);
  return kTagOk;
}

bool TypeEndsWith(const uint8_t type[4], const char* name) {
  const size_t n = std::strlen(name);
  return std::memcmp(type + 4 - n, name, n) == 0;
}

// Walks boxes from `start` to the end of the file for a type ending with
// `name`. 0 with the box, 7 none, 8.
int32_t FindFrom(Reader& r, int64_t start, const char* name, Box* out) {
  int64_t pos = start;
  while (pos + 8 <= r.size()) {
    uint8_t type[4];
    const int32_t status = ReadBox(r, pos, out, type);
    if (status != kTagOk) return status;
    if (TypeEndsWith(type, name)) return kTagOk;
    pos += out->size;
  }
  return kTagMissing;
}

// The parent supplies only the starting point. `skip` passes over fields between its header and
// its first child, as FindIlst needs for the 4 bytes of version and flags in "meta".
int32_t FindChild(Reader& r, const Box& parent, const char* name, Box* out, int64_t skip = 0) {
  return FindFrom(r, parent.offset + parent.header + skip, name, out);
}

bool U32At(Reader& r, int64_t at, uint32_t* v) {
  uint8_t b[4];
  if (!r.ReadAt(at, b, 4)) return false;
  *v = Be32(b);
  return true;
}

// A "data" box inside an item: the value's place, length and type.
struct Value {
  int64_t at = 0;
  int64_t length = 0;
  int32_t type = 0;
  int64_t boxSize = 0;
};

int32_t ReadDataBox(Reader& r, const Box& item, Value* v) {
  Box data;
  uint8_t type[4];
  int32_t status = ReadBox(r, item.offset + item.header, &data, type);
  if (status != kTagOk) return status;
  if (std::memcmp(type, "data", 4) != 0) return kTagMissing;
  uint8_t tf[4];
  if (!r.ReadAt(data.offset + data.header, tf, 4)) return kTagReadFail;
  v->type = tf[3];
  v->boxSize = data.size;
  // The 8 bytes after the header are the type and the locale. A box of 28 bytes with an 8-byte
  // header therefore holds a value of 12.
  v->at = data.offset + data.header + 8;
  v->length = data.size - data.header - 8;
  if (v->length < 0) return kTagReadFail;
  // A value cannot run past the file.
  if (v->length > r.size() - v->at) return kTagReadFail;
  return kTagOk;
}

enum Mp4Field { kTitle, kArtist, kAlbum, kComment, kYear, kGenre, kComposer, kCopyright };

int32_t ReadItem(Reader& r, const Box& item, MediaTagInfo* info, Mp4Field field) {
  Value v;
  int32_t status = ReadDataBox(r, item, &v);
  if (status != kTagOk) return status;
  // ReadDataBox has already checked the length against the file, so a false size cannot ask for
  // more memory than the file is long.
  std::vector<uint8_t> value(static_cast<size_t>(v.length));
  if (v.length && !r.ReadAt(v.at, value.data(), v.length)) return kTagReadFail;
  const int32_t n = static_cast<int32_t>(v.length);
  switch (field) {
    case kYear: info->year = LeadingNumber(value.data(), n); return kTagOk;
    case kGenre: {
      // The stored genre number counts from 1 and the genre list from 0: the bytes 00 12 are 18
      // and select index 17. Zero, or a value shorter than 2 bytes, selects index 148.
      const int32_t number = n >= 2 ? Be16(value.data()) : 0;
      return SetGenre(&info->genre, kTagUtf8, number == 0 ? 148 : number - 1, true);
    }
    case kAlbum:
      if (v.boxSize == 24) return kTagOk;
      return SetText(&info->album, kTagUtf8, value.data(), n, n + 1);
    default: {
      // An empty value leaves the field as it is instead of overwriting it with an empty text.
      if (n == 0) return kTagOk;
      TagText* t = field == kTitle      ? &info->title
                   : field == kArtist   ? &info->artist
                   : field == kComment  ? &info->comment.text
                   : field == kComposer ? &info->composer
                                        : &info->copyright;
      return SetText(t, kTagUtf8, value.data(), n, n + 1);
    }
  }
}

int32_t PictureFormat(int32_t valueType) {
  return valueType == 13 ? kTagPictureJpeg : valueType == 14 ? kTagPicturePng : kTagPictureNone;
}

// Descriptor length: 1 to 4 bytes of 7 bits.
bool DescriptorLength(Reader& r, int64_t* at, uint32_t* length) {
  *length = 0;
  // The top bit of a byte says that another follows. 81 05 gives 1 * 128 + 5 = 133, and the padded
  // form 80 80 80 22 gives 34. *at ends up behind the last byte used, so the caller can go on
  // reading from there.
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (!r.ReadAt(*at, &b, 1)) return false;
    ++*at;
    *length = *length << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;
}

int32_t ReadAudioBitrate(Reader& r, const Box& stsd, MediaTagInfo* info) {
  const int64_t wide = stsd.header == 16 ? 4 : 0;
  uint32_t count = 0;
  if (!U32At(r, stsd.offset + 12 + wide, &count)) return kTagReadFail;
  int64_t pos = stsd.offset + 16 + wide;
  for (uint32_t i = 0; i < count && pos + 8 <= r.size(); ++i) {
    Box entry;
    uint8_t type[4];
    int32_t status = ReadBox(r, pos, &entry, type);
    if (status != kTagOk) break;
    if (std::memcmp(type, "mp4a", 4) != 0) {
      pos += entry.size;
      continue;
    }
    Box esds;
    uint8_t etype[4];
    // An mp4a entry has 28 bytes of fixed fields between its header and its first child box, which
    // has to be the esds.
    status = ReadBox(r, pos + entry.header + 28, &esds, etype);
    if (status == kTagReadFail) return status;
    if (status != kTagOk || std::memcmp(etype, "esds", 4) != 0) break;
    int64_t at = esds.offset + esds.header + 4;
    uint8_t tag;
    uint32_t length = 0;
    if (!r.ReadAt(at++, &tag, 1)) return kTagReadFail;
    if (tag == 3) {
      if (!DescriptorLength(r, &at, &length)) return kTagReadFail;
      if (length < 20) break;
      // Skips the 2-byte stream id and the flags byte, so that the decoder configuration, tag 4,
      // comes next.
      at += 3;
    } else {
      at += 1;
    }
    if (!r.ReadAt(at++, &tag, 1)) return kTagReadFail;
    if (tag != 4) break;
    if (!DescriptorLength(r, &at, &length)) return kTagReadFail;
    if (length < 13) break;
    uint32_t average = 0;
    // Object type, stream type, buffer size and maximum rate take 1 + 1 + 3 + 4 = 9 bytes before
    // the average rate. Together with its own 4 bytes that makes the minimum length of 13 tested
    // above.
    if (!U32At(r, at + 9, &average)) return kTagReadFail;
    info->bitRate = static_cast<int32_t>(average & 0x7FFFFFFF);
    return kTagOk;
  }
  // Reached when no usable mp4a entry was found. The sample rate is cleared as well, because
  // Mp4ReadTags has just set it from this track's time scale, which for a video track is not an
  // audio rate.
  info->bitRate = 0;
  info->sampleRate = 0;
  return kTagMissing;
}

// Time scale and duration of an mvhd or mdhd box (version 0: 32-bit
// times; version 1: 64-bit).
bool ReadTimes(Reader& r, const Box& box, uint32_t* scale, uint64_t* duration) {
  uint8_t b[32];
  const int64_t at = box.offset + box.header;
  if (!r.ReadAt(at, b, 1)) return false;
  // Version 1 has 4 bytes of version and flags and two 8-byte dates before the time scale, so it
  // starts at 20; version 0 has 4-byte dates, so it starts at 12.
  if (b[0] == 1) {
    if (!r.ReadAt(at + 20, b, 12)) return false;
    *scale = Be32(b);
    *duration = Be64(b + 4);
  } else {
    if (!r.ReadAt(at + 12, b, 8)) return false;
    *scale = Be32(b);
    *duration = Be32(b + 4);
  }
  return true;
}

int32_t FindIlst(Reader& r, const Box& moov, Box* ilst) {
  Box udta, meta;
  int32_t status = FindChild(r, moov, "udta", &udta);
  if (status == kTagOk) status = FindChild(r, udta, "meta", &meta);
  if (status == kTagOk) status = FindChild(r, meta, "ilst", ilst, 4);
  return status;
}

}  // namespace

}  // namespace tags

using namespace tags;

int32_t Mp4ReadTags(SysFile* stream, MediaTagInfo* info) {
  if (!info) return kTagNullOutput;
  Reader r(stream);
  if (!r.ok()) return kTagReadFail;
  Box moov;
  int32_t status = FindFrom(r, 0, "moov", &moov);
  if (status != kTagOk) return status;
  // -1 means the number of tracks is unknown; the track loop below then runs until no further
  // "trak" is found.
  int64_t tracks = -1;
  Box mvhd;
  status = FindChild(r, moov, "mvhd", &mvhd);
  if (status == kTagOk) {
    uint32_t scale = 0, next = 0;
    uint64_t duration = 0;
    if (ReadTimes(r, mvhd, &scale, &duration)) {
      // Adding 0.5 before the cut to an integer rounds to the nearest second: 90500 at a scale of
      // 1000 gives 91. A scale of 0 yields 0 instead of a division by zero.
      const double seconds = scale ? static_cast<double>(duration) / scale + 0.5 : 0;
      info->duration = seconds > 2147483647.0 ? 0x7FFFFFFF : static_cast<int32_t>(seconds);
      // The last 4 bytes of mvhd hold the next free track id, so one less is taken as the number
      // of tracks. A value of 3 gives a total of 2 and limits the loop below to two tracks.
      if (U32At(r, mvhd.offset + mvhd.size - 4, &next) && next >= 1 && next < 0x7FFFFFFF) {
        tracks = next - 1;
        info->track = 1;
        info->trackTotal = static_cast<int32_t>(tracks);
      }
    } else {
      status = kTagReadFail;
    }
  }
  Box ilst;
  status = FindIlst(r, moov, &ilst);
  if (status == kTagOk) {
    static const struct {
      const char* name;
      Mp4Field field;
    } kItems[] = {{"nam", kTitle}, {"ART", kArtist}, {"alb", kAlbum},    {"cmt", kComment},
                  {"day", kYear},  {"gnre", kGenre}, {"com", kComposer}, {"cpy", kCopyright}};
    for (const auto& item : kItems) {
      Box box;
      status = FindChild(r, ilst, item.name, &box);
      if (status == kTagOk) status = ReadItem(r, box, info, item.field);
      // A missing or unreadable item does not stop the others; only running out of memory ends the
      // call.
      if (status == kTagNoMemory) return status;
    }
    Box dashes;
    status = FindChild(r, ilst, "----", &dashes);
    if (status == kTagOk) {
      Box box;
      if (FindChild(r, dashes, "wrt", &box) == kTagOk) status = ReadItem(r, box, info, kComposer);
      if (FindChild(r, dashes, "covr", &box) == kTagOk) {
        Value v;
        status = ReadDataBox(r, box, &v);
        if (status == kTagOk) {
          info->pictureFormat = PictureFormat(v.type);
          // A picture whose type is neither JPEG nor PNG is reported with size 0. The bytes
          // themselves are fetched by Mp4ReadCoverPicture.
          info->pictureSize = info->pictureFormat ? static_cast<int32_t>(v.length) : 0;
        }
      }
    }
  }
  Box trak;
  int64_t from = moov.offset + moov.header;
  for (int64_t n = 0; tracks < 0 || n < tracks; ++n) {
    status = FindFrom(r, from, "trak", &trak);
    if (status != kTagOk) break;
    // Moves on before the checks below, so that `continue` reaches the next track instead of
    // finding the same one again.
    from = trak.offset + trak.size;
    Box mdia, mdhd, minf, stbl, stsd;
    if (FindChild(r, trak, "mdia", &mdia) != kTagOk) continue;
    if (FindChild(r, mdia, "mdhd", &mdhd) == kTagOk) {
      uint32_t scale = 0;
      uint64_t duration = 0;
      if (ReadTimes(r, mdhd, &scale, &duration))
        info->sampleRate = static_cast<int32_t>(scale & 0x7FFFFFFF);
    }
    if (FindChild(r, mdia, "minf", &minf) != kTagOk ||
        FindChild(r, minf, "stbl", &stbl) != kTagOk || FindChild(r, stbl, "stsd", &stsd) != kTagOk)
      continue;
    status = ReadAudioBitrate(r, stsd, info);
    if (status == kTagOk) break;
  }
  // The status comes from the last step that set it, so `info` can hold texts and times even when
  // the result is not kTagOk.
  return status;
}

int32_t Mp4ReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer) {
  Reader r(stream);
  if (!r.ok()) return kTagReadFail;
  Box moov, ilst, dashes, covr;
  // Any failure on the way to the picture, a read error included, is reported as having no
  // picture. Errors get a status of their own only once the covr item has been found.
  if (FindFrom(r, 0, "moov", &moov) != kTagOk || FindIlst(r, moov, &ilst) != kTagOk ||
      FindChild(r, ilst, "----", &dashes) != kTagOk ||
      FindChild(r, dashes, "covr", &covr) != kTagOk)
    return kTagNoPicture;
  Value v;
  const int32_t status = ReadDataBox(r, covr, &v);
  if (status != kTagOk) return status;
  // At least one byte is requested, so a null result means only lack of memory. The buffer is
  // freed here if reading fails; on success it passes to the caller, and only then are the three
  // outputs written.
  uint8_t* out = HeapAlloc(v.length > 0 ? v.length : 1);
  if (!out) return kTagNoMemory;
  if (v.length && !r.ReadAt(v.at, out, v.length)) {
    HeapFree(out);
    return kTagReadFail;
  }
  *format = PictureFormat(v.type);
  *size = static_cast<int32_t>(v.length);
  *buffer = out;
  return kTagOk;
}
