// Exif reader: finds the APP1 "Exif\0\0" segment of a JPEG file and walks
// its TIFF structure (byte order "II" or "MM", IFD0 offset at 4). IFD
// entry: tag (2), type (2), count (4), value or offset (4). A value whose
// byte size (count x type size) is at most 4 lies in the entry itself,
// left-justified; numbers are read by their own type, so SHORT and LONG
// dimensions both read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/exif_gps.h"
#include "media/exifreader.h"
#include "tagio.h"

namespace {

// Reads Exif fields and GPS data from a JPEG stream or from TIFF bytes in memory. ReadExifSegment
// copies the TIFF part of the segment into a vector, and Tiff is a view on it that owns nothing
// and applies the byte order. ExifParseTiff walks IFD0 and then the Exif IFD: WalkIfd turns each
// directory entry into an Entry, and Store copies its value into ExifInfo. ParseGps walks the same
// bytes on its own, through IFD0's GPS pointer. The number readers of Tiff do no bounds check, so
// In has to be asked before an offset from the file is used.
class Tiff {
 public:
  // Only "II" selects little-endian; anything else is read as big-endian.
  Tiff(const uint8_t* p, int64_t n) : p_(p), n_(n), little_(n >= 2 && p[0] == 'I' && p[1] == 'I') {}
  bool In(int64_t at, int64_t count) const {
    // Compares with n_ - at rather than adding at and count, so large values can't overflow. With
    // 100 bytes, 4 bytes at 98 fail because only 2 are left.
    return at >= 0 && count >= 0 && at <= n_ && count <= n_ - at;
  }
  uint16_t U16(int64_t at) const { return little_ ? tags::Le16(p_ + at) : tags::Be16(p_ + at); }
  uint32_t U32(int64_t at) const { return little_ ? tags::Le32(p_ + at) : tags::Be32(p_ + at); }
  const uint8_t* At(int64_t at) const { return p_ + at; }
  int64_t size() const { return n_; }

 private:
  const uint8_t* p_;
  int64_t n_;
  bool little_;
};

// Bytes per element for each TIFF type. The 0 for an unknown type tells the callers to skip the
// entry, as its value can't be measured.
int64_t TypeSize(uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 11: return 4;
    case 5:
    case 10:
    case 12: return 8;
    default: return 0;
  }
}

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  int64_t bytes;  // byte size of the value
  int64_t at;     // offset of the value in the TIFF data
};

// 1 stored, 0 ignored, -1 stop the parse (value outside the data), -2 no memory.
char* CopyText(const Tiff& t, const Entry& e) {
  // The extra byte is for the NUL added below, because the text in the file need not end with one.
  // The copy belongs to the caller, who releases it with free.
  char* s = static_cast<char*>(std::malloc(static_cast<size_t>(e.bytes) + 1));
  if (!s) return nullptr;
  std::memcpy(s, t.At(e.at), static_cast<size_t>(e.bytes));
  s[e.bytes] = 0;
  return s;
}

// Reads the first element at its own width. A big-endian SHORT 6 lies in the entry as 00 06 00 00:
// two bytes give 6, four would give 393216. With a count of 0 the read still falls inside the
// entry's value field, and the byte test then rejects it.
bool Number(const Tiff& t, const Entry& e, uint32_t* out) {
  switch (e.type) {
    case 1:
    case 7: *out = *t.At(e.at); return e.bytes >= 1;
    case 3:
    case 8: *out = t.U16(e.at); return e.bytes >= 2;
    case 4:
    case 9: *out = t.U32(e.at); return e.bytes >= 4;
    default: return false;
  }
}

// Copies one value into the record. The range test comes first and covers the whole value, so the
// helpers and cases below can read e.bytes bytes from e.at. A tag number is looked up in one of
// two lists, chosen by exifIfd.
int32_t Store(const Tiff& t, const Entry& e, bool exifIfd, ExifInfo* x, int64_t* exifOffset) {
  if (!t.In(e.at, e.bytes)) return -1;
  auto text = [&](char** field, int32_t index) {
    if (e.type != 2 && e.type != 7) return 0;
    char* s = CopyText(t, e);
    if (!s) return -2;
    // The old text goes only after the new copy exists, so a repeated tag replaces it without a
    // leak and a failed allocation leaves it in place.
    std::free(*field);
    *field = s;
    // For texts, present holds the byte size, capped to fit 16 bits; for single numbers it is just
    // 1.
    x->present[index] = static_cast<uint16_t>(e.bytes > 0xFFFF ? 0xFFFF : e.bytes);
    return 1;
  };
  auto date = [&](char* field, int32_t index) {
    std::memset(field, 0, 20);
    // At most 19 bytes go into the 20 cleared ones, so the date ends in a NUL even when the file's
    // value has none.
    std::memcpy(field, t.At(e.at), static_cast<size_t>(e.bytes < 19 ? e.bytes : 19));
    x->present[index] = 20;
    return 1;
  };
  auto rational = [&](ExifRational* field, int32_t index) {
    // Signed rationals (type 10) are accepted too; both halves are stored as raw unsigned 32-bit
    // values.
    if ((e.type != 5 && e.type != 10) || e.bytes < 8) return 0;
    field->numerator = t.U32(e.at);
    field->denominator = t.U32(e.at + 4);
    x->present[index] = 1;
    return 1;
  };
  auto number16 = [&](uint16_t* field, int32_t index) {
    uint32_t v;
    if (!Number(t, e, &v)) return 0;
    *field = static_cast<uint16_t>(v);
    x->present[index] = 1;
    return 1;
  };
  auto number32 = [&](uint32_t* field, int32_t index) {
    uint32_t v;
    if (!Number(t, e, &v)) return 0;
    *field = v;
    x->present[index] = 1;
    return 1;
  };
  if (!exifIfd) {
    switch (e.tag) {
      case 271: return text(&x->make, kExifMake);
      case 272: return text(&x->model, kExifModel);
      case 270: return text(&x->imageDescription, kExifImageDescription);
      case 305: return text(&x->software, kExifSoftware);
      case 33432: return text(&x->copyright, kExifCopyright);
      case 306: return date(x->dateTime, kExifDateTime);
      case 274: return number16(&x->orientation, kExifOrientation);
      case 282: return rational(&x->xResolution, kExifXResolution);
      case 283: return rational(&x->yResolution, kExifYResolution);
      case 296: return number32(&x->resolutionUnit, kExifResolutionUnit);
      case 531: return number16(&x->yCbCrPositioning, kExifYCbCrPositioning);
      // Only notes where the Exif IFD begins. ExifParseTiff walks it after IFD0 is done.
      case 34665: {
        uint32_t v;
        if (!Number(t, e, &v)) return 0;
        *exifOffset = v;
        return 1;
      }
      default: return 0;
    }
  }
  uint16_t tag = e.tag;
  // Accepts four tags with their bytes swapped: 0x02A0 becomes 40960 + 2, which is 0xA002 or
  // 40962, the X dimension.
  if (tag >= 0x00A0 && tag <= 0x03A0 && (tag & 0xFF) == 0xA0)
    tag = static_cast<uint16_t>(40960 + (tag >> 8));
  switch (tag) {
    case 36867: return date(x->dateTimeOriginal, kExifDateTimeOriginal);
    case 36868: return date(x->dateTimeDigitized, kExifDateTimeDigitized);
    case 36864:
      if (e.bytes < 4) return 0;
      // Four characters are copied as they are, with no NUL after them.
      std::memcpy(x->exifVersion, t.At(e.at), 4);
      x->present[kExifVersion] = 1;
      return 1;
    case 40960:
      if (e.bytes < 4) return 0;
      std::memcpy(x->flashpixVersion, t.At(e.at), 4);
      x->present[kExifFlashpixVersion] = 1;
      return 1;
    case 37121:
      if (e.bytes < 4) return 0;
      // The value is four separate bytes, not a number, so it is loaded the same way for both byte
      // orders: 1, 2, 3, 0 gives 0x00030201.
      x->componentsConfiguration = tags::Le32(t.At(e.at));
      x->present[kExifComponents] = 1;
      return 1;
    case 33434: return rational(&x->exposureTime, kExifExposureTime);
    case 33437: return rational(&x->fNumber, kExifFNumber);
    case 34850: return number16(&x->exposureProgram, kExifExposureProgram);
    case 34855: {
      if (e.type != 3 || e.count == 0) return 0;
      // The count can't ask for more than the data holds, since the range test at the top covered
      // all count x 2 bytes. Elements are read one by one to apply the byte order, and present
      // tells users how many there are.
      auto* list = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * e.count));
      if (!list) return -2;
      for (uint32_t i = 0; i < e.count; ++i) list[i] = t.U16(e.at + 2 * static_cast<int64_t>(i));
      std::free(x->isoSpeedRatings);
      x->isoSpeedRatings = list;
      x->present[kExifIsoSpeed] = static_cast<uint16_t>(e.count > 0xFFFF ? 0xFFFF : e.count);
      return 1;
    }
    case 37122: return rational(&x->compressedBitsPerPixel, kExifCompressedBits);
    case 37377: return rational(&x->shutterSpeed, kExifShutterSpeed);
    case 37378: return rational(&x->aperture, kExifAperture);
    case 37379: return rational(&x->brightness, kExifBrightness);
    case 37380: return rational(&x->exposureBias, kExifExposureBias);
    case 37381: return rational(&x->maxAperture, kExifMaxAperture);
    case 37382: return rational(&x->subjectDistance, kExifSubjectDistance);
    case 37383: return number32(&x->meteringMode, kExifMeteringMode);
    case 37384: return number16(&x->lightSource, kExifLightSource);
    case 37385: return number16(&x->flash, kExifFlash);
    case 37386: return rational(&x->focalLength, kExifFocalLength);
    case 37500: {
      // The added byte keeps the request above zero for an empty note; malloc(0) may return null,
      // which would look like lack of memory.
      auto* note = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(e.bytes) + 1));
      if (!note) return -2;
      std::memcpy(note, t.At(e.at), static_cast<size_t>(e.bytes));
      std::free(x->makerNote);
      x->makerNote = note;
      x->present[kExifMakerNote] = static_cast<uint16_t>(e.bytes > 0xFFFF ? 0xFFFF : e.bytes);
      return 1;
    }
    case 37510: {
      // An 8-byte character code, then the text; a field shorter than
      // its code holds no comment.
      if (e.bytes < 8 || std::memcmp(t.At(e.at), "UNICODE\0", 8) == 0 ||
          std::memcmp(t.At(e.at), "Unicode\0", 8) == 0)
        return 0;
      const int64_t n = e.bytes - 8;
      char* s = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
      if (!s) return -2;
      std::memcpy(s, t.At(e.at + 8), static_cast<size_t>(n));
      s[n] = 0;
      std::free(x->userComment);
      x->userComment = s;
      x->present[kExifUserComment] = static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n);
      return 1;
    }
    case 40961: return number16(&x->colorSpace, kExifColorSpace);
    case 40962: return number32(&x->pixelXDimension, kExifPixelXDimension);
    case 40963: return number32(&x->pixelYDimension, kExifPixelYDimension);
    case 41493: return rational(&x->exposureIndex, kExifExposureIndex);
    default: return 0;
  }
}

// Walks one IFD; 0 to go on, 1 stopped (a value outside the data), -1 no memory.
int32_t WalkIfd(const Tiff& t, int64_t offset, bool exifIfd, ExifInfo* x, int64_t* exifOffset) {
  if (!t.In(offset, 2)) return 1;
  const uint16_t count = t.U16(offset);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries follow the 2-byte count at 12 bytes each: for an IFD at 8 they begin at 10, 22, 34
    // and so on.
    const int64_t at = offset + 2 + 12 * static_cast<int64_t>(i);
    if (!t.In(at, 12)) return 1;
    Entry e{t.U16(at), t.U16(at + 2), t.U32(at + 4), 0, at + 8};
    const int64_t size = TypeSize(e.type);
    if (size == 0) continue;
    // Computed in 64 bits, so 8 x the largest 32-bit count doesn't wrap and the range test in
    // Store sees the true size.
    e.bytes = size * e.count;
    // Two SHORTs are 4 bytes and stay in the entry; one RATIONAL is 8, so the field holds its
    // offset instead.
    if (e.bytes > 4) e.at = t.U32(at + 8);
    const int32_t result = Store(t, e, exifIfd, x, exifOffset);
    // Store's codes are translated here: a value outside the data ends the walk as 1, and only
    // lack of memory becomes negative.
    if (result == -1) return 1;
    if (result == -2) return -1;
  }
  return 0;
}

}  // namespace

// Fails with -1 only for lack of memory. Damaged data returns 0 and keeps the fields stored before
// the walk stopped, and data under 8 bytes returns 0 with nothing stored.
int32_t ExifParseTiff(const uint8_t* tiff, int64_t length, ExifInfo* info) {
  if (!tiff || !info || length < 8) return 0;
  const Tiff t(tiff, length);
  int64_t exifOffset = -1;
  int32_t result = WalkIfd(t, t.U32(4), false, info, &exifOffset);
  if (result < 0) return -1;
  // The Exif IFD is read only if IFD0 was walked to its end. The second walk can't change
  // exifOffset, as that pointer is handled for IFD0 alone.
  if (result == 0 && exifOffset >= 0 && WalkIfd(t, exifOffset, true, info, &exifOffset) < 0)
    return -1;
  return 0;
}

// Releases the record itself along with its fields, so it must come from the heap, as the one from
// ExifRead does. Fields that were never set are null, which free accepts.
void ExifFree(ExifInfo* info) {
  if (!info || info->valid != 1) return;
  std::free(info->make);
  std::free(info->model);
  std::free(info->userComment);
  std::free(info->isoSpeedRatings);
  std::free(info->software);
  std::free(info->imageDescription);
  std::free(info->copyright);
  std::free(info->makerNote);
  std::free(info);
}

namespace {

// Finds the APP1 Exif segment and reads its TIFF bytes. 0, or the codes of
// ExifRead. Reads go through the readers' window, not a call per byte.
int32_t ReadExifSegment(SysFile* stream, std::vector<uint8_t>* tiff, bool parse) {
  tags::Reader r(stream);
  if (!r.ok()) return kExifSeekFailed;
  uint8_t b[8];
  if (!r.ReadAt(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return kExifNotFound;
  int64_t pos = 2;
  // True when the previous byte was 0xFF, so that the current one may be a marker code.
  bool marker = false;
  for (;;) {
    if (!r.ReadAt(pos++, b, 1)) return kExifReadFailed;
    const uint8_t c = b[0];
    // 0xDB is the code of the quantization table marker; the Exif segment is looked for ahead of
    // it.
    if (c == 0xDB) return kExifNotFound;
    if (!marker) {
      marker = c == 0xFF;
      continue;
    }
    // Repeated 0xFF fill bytes keep the flag set, so FF FF E1 is still seen as an APP1 marker.
    marker = c == 0xFF;
    if (!((c >= 0xE0 && c <= 0xEF) || c == 0xFE)) continue;
    // pos is already past the marker code and stands on the segment length, which counts its own
    // two bytes.
    if (!r.ReadAt(pos, b, 2)) return kExifReadFailed;
    const int32_t length = ce::get_be16(b);
    if (length < 2) return kExifNotFound;
    if (c == 0xE1) {
      if (length < 8) return kExifNotFound;
      if (!r.ReadAt(pos + 2, b, 6)) return kExifReadFailed;
      if (std::memcmp(b, "Exif\0\0", 6) == 0) {
        // A length of 8 is the length field and the signature alone, with no TIFF data. Otherwise,
        // for a length of 1008, the TIFF part is 1000 bytes from pos + 8.
        if (length == 8 || !parse) return kExifNotFound;
        const int32_t n = length - 8;
        try {
          tiff->resize(static_cast<size_t>(n));
        } catch (...) {
          return kExifNotFound;
        }
        if (!r.ReadAt(pos + 8, tiff->data(), n)) return kExifNotFound;
        return 0;
      }
    }
    // Another APP1 (XMP and the like), other APPn and COM: skip.
    pos += length;
    if (pos > r.size()) return kExifReadFailed;
  }
}

}  // namespace

static int32_t ParseGps(const std::vector<uint8_t>& bytes, ExifGps* out);

// On success *out is a record the caller must release with ExifFree; on failure it is null. A mode
// other than kExifParse never yields a record, because ReadExifSegment then stops at the Exif
// segment with kExifNotFound.
int32_t ExifRead(SysFile* stream, ExifInfo** out, int32_t mode, ExifGps* gps) {
  if (!out) return kExifNotFound;
  *out = nullptr;
  if (!stream) return kExifNotFound;
  // Zeroed memory gives null pointers and present counts of 0. Together with valid set to 1 below,
  // this lets ExifFree clean up after a failure at any later step.
  auto* info = static_cast<ExifInfo*>(std::calloc(1, sizeof(ExifInfo)));
  if (!info) return kExifNoRecord;
  info->valid = 1;
  std::vector<uint8_t> tiff;
  int32_t result = ReadExifSegment(stream, &tiff, mode == kExifParse);
  if (result == 0 && ExifParseTiff(tiff.data(), static_cast<int64_t>(tiff.size()), info) != 0)
    result = kExifNotFound;
  if (gps) {
    std::memset(gps, 0, sizeof *gps);
    // The result is ignored on purpose of the return value: a picture without a position still
    // gives its Exif record, and gps->valid tells whether one was found.
    if (result == 0) ParseGps(tiff, gps);
  }
  if (result != 0) {
    ExifFree(info);
    return result;
  }
  *out = info;
  return 0;
}

// Reads the position without building an ExifInfo. Returns 0 only when latitude and longitude are
// both complete; the area text may be filled even when it returns kExifNotFound.
int32_t ExifReadGps(SysFile* stream, ExifGps* out) {
  if (!stream || !out) return kExifNotFound;
  std::memset(out, 0, sizeof *out);
  std::vector<uint8_t> bytes;
  const int32_t result = ReadExifSegment(stream, &bytes, true);
  if (result != 0) return result;
  return ParseGps(bytes, out);
}

static int32_t ParseGps(const std::vector<uint8_t>& bytes, ExifGps* out) {
  const Tiff t(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (t.size() < 8) return kExifNotFound;
  // IFD0's GPS pointer.
  int64_t gps = -1;
  const int64_t ifd0 = t.U32(4);
  if (!t.In(ifd0, 2)) return kExifNotFound;
  for (uint32_t i = 0, n = t.U16(ifd0); i < n; ++i) {
    const int64_t at = ifd0 + 2 + 12 * static_cast<int64_t>(i);
    if (!t.In(at, 12)) break;
    if (t.U16(at) == 34853) gps = t.U32(at + 8);
  }
  if (gps < 0 || !t.In(gps, 2)) return kExifNotFound;
  bool lat = false, lon = false;
  for (uint32_t i = 0, n = t.U16(gps); i < n; ++i) {
    const int64_t at = gps + 2 + 12 * static_cast<int64_t>(i);
    if (!t.In(at, 12)) break;
    const uint16_t tag = t.U16(at), type = t.U16(at + 2);
    const uint32_t count = t.U32(at + 4);
    const int64_t size = TypeSize(type) * count;
    const int64_t value = size <= 4 ? at + 8 : t.U32(at + 8);
    // A value of unknown type or outside the data is passed over and the walk goes on, unlike in
    // WalkIfd, where a value outside the data ends it.
    if (size == 0 || !t.In(value, size)) continue;
    if ((tag == 1 || tag == 3) && type == 2)
      (tag == 1 ? out->latitudeRef : out->longitudeRef) = static_cast<char>(*t.At(value));
    // Three rationals for degrees, minutes and seconds: 37/1, 48/1, 3012/100 gives 37, 48 and
    // 30.12. They stay separate and unsigned; the hemisphere is only in the reference letter.
    if ((tag == 2 || tag == 4) && type == 5 && count >= 3) {
      double* dms = tag == 2 ? out->latitude : out->longitude;
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        const uint32_t num = t.U32(value + 8 * k), den = t.U32(value + 8 * k + 4);
        // One zero denominator marks the whole coordinate as missing, though the other parts are
        // still stored.
        ok = ok && den != 0;
        dms[k] = den ? static_cast<double>(num) / den : 0;
      }
      (tag == 2 ? lat : lon) = ok;
    }
    if (tag == 0x1C && type == 7) {
      // Other tools put an 8-byte character code first; the device's own
      // writer puts the text alone. UTF-16 is narrowed to 8 bits.
      int32_t unicode = 0;
      const int64_t skip = ExifAreaCodeLength(t.At(value), size, &unicode);
      int64_t n = 0;
      if (unicode) {
        for (int64_t i = skip; i + 1 < size && n < 63; i += 2) {
          // Units below 0x100 are kept as one byte, so U+00E9 becomes 0xE9, and higher ones become
          // a question mark. The limit of 63 leaves room for the NUL written at the end.
          const uint32_t u = t.U16(value + i);
          if (u == 0) break;
          out->area[n++] = u < 0x100 ? static_cast<char>(u) : '?';
        }
      } else {
        n = size - skip < 63 ? size - skip : 63;
        if (n > 0) std::memcpy(out->area, t.At(value + skip), static_cast<size_t>(n));
      }
      out->area[n] = 0;
    }
  }
  out->valid = lat && lon ? 1 : 0;
  return lat && lon ? 0 : kExifNotFound;
}
