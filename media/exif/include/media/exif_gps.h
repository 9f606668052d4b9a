// Writers of the Exif GPS structures a geotagged photo carries: the APP1
// segment header with its TIFF header, the first IFD holding only the GPS
// IFD pointer, the GPS IFD entries (version, latitude, longitude, altitude,
// area information) and their value data. The Exif metadata component
// computes sizes and positions and calls these with a buffer and offsets.
//
// New segment (offsets from FF E1; TIFF offsets count from segment byte 10):
//   0  FF E1            2  length (GPS IFD size + 34, big-endian)
//   4  "Exif" 0 0       10 "MM" or "II", 42, first IFD at 8
//   18 first IFD: 1 entry (0x8825 LONG 1 -> 26), next IFD 0
//   36 GPS IFD: count n, 12 n bytes of entries in tag order, then the data
//      (TIFF offset 28 + 12 n) in entry order; no next-IFD word follows.
// Each writer answers 0, or 2 for a null buffer; `bigEndian` picks the byte
// order of the TIFF fields (the segment length is always big-endian).
#pragma once

#include <cstdint>

// The component's GPS record (its first fifteen fields): degrees, minutes
// and whole seconds are magnitudes, the hemisphere is the letter.
struct ExifGpsInfo {
  int32_t longitudePresent;
  int32_t longitudeDegrees, longitudeMinutes, longitudeSeconds;
  int32_t longitudeRef;  // 'E' or 'W' in the low byte
  int32_t latitudePresent;
  int32_t latitudeDegrees, latitudeMinutes, latitudeSeconds;
  int32_t latitudeRef;  // 'N' or 'S'
  int32_t altitudePresent;
  int32_t altitude;     // metres, negative below sea level
  int32_t altitudeRef;  // as read from a file
  int32_t areaPresent;
  const char* areaText;  // 8-bit, zero-terminated
};

constexpr int32_t kExifGpsPointerTag = 0x8825;
// Bytes of a new segment before the GPS IFD (marker through first IFD).
constexpr int32_t kExifSegmentFixedBytes = 36;

// Size of the GPS IFD and its entry count: 14 and 1 for the version, 48 and
// 2 each for latitude and longitude, 32 and 2 for altitude, text length +
// 13 and 1 for a non-empty area text (cut so the segment stays within
// 65535 bytes), or just its 12-byte entry when the text is held inline.
// 0, or 2 for a null output.
int32_t ExifGpsIfdSize(const ExifGpsInfo* info, int32_t* size, int32_t* entries);
// The area text's length as written (0 when absent or empty).
int32_t ExifGpsAreaLength(const ExifGpsInfo* info);
// 1 when the area text with its zero fits the entry's four value bytes
// (three characters or fewer): it then sits in the entry, as TIFF wants a
// value of four bytes or fewer, and has no out-of-line data.
int32_t ExifGpsAreaInline(const ExifGpsInfo* info);

int32_t ExifWriteGpsPointer(uint8_t* buffer, int32_t offset, int32_t tiffOffset, int32_t bigEndian);
int32_t ExifWriteGpsVersion(uint8_t* buffer, int32_t offset, int32_t bigEndian);
int32_t ExifWriteLatitudeRef(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                             int32_t bigEndian);
int32_t ExifWriteLatitudeTag(uint8_t* buffer, int32_t offset, int32_t dataOffset,
                             int32_t bigEndian);
int32_t ExifWriteLongitudeRef(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                              int32_t bigEndian);
int32_t ExifWriteLongitudeTag(uint8_t* buffer, int32_t offset, int32_t dataOffset,
                              int32_t bigEndian);
// Reference 1 when the altitude is 0 or below, else 0.
int32_t ExifWriteAltitudeRef(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                             int32_t bigEndian);
int32_t ExifWriteAltitudeTag(uint8_t* buffer, int32_t offset, int32_t dataOffset,
                             int32_t bigEndian);
int32_t ExifWriteAreaTag(uint8_t* buffer, int32_t offset, int32_t dataOffset,
                         const ExifGpsInfo* info, int32_t bigEndian);
// 24 bytes: degrees/1, minutes/1, seconds x 1000/1000.
int32_t ExifWriteLatitudeData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                              int32_t bigEndian);
int32_t ExifWriteLongitudeData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                               int32_t bigEndian);
// 8 bytes: |altitude| / 1.
int32_t ExifWriteAltitudeData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                              int32_t bigEndian);
// The character code that Exif puts before an area text written by other
// tools ("ASCII", "JIS", "UNICODE" or an undefined code of zeros, each
// padded to 8 bytes with zeros or spaces): 8 when the value starts with
// one, else 0 (a text as this writer lays it down). `*unicode` is set to 1
// for UTF-16 text after the code.
int32_t ExifAreaCodeLength(const uint8_t* value, int64_t bytes, int32_t* unicode);
// The text (cut as ExifGpsAreaLength says) and a terminating zero; nothing
// for an empty text or one held in its entry.
int32_t ExifWriteAreaData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info);
// Segment bytes 0..17.
int32_t ExifWriteApp1Header(uint8_t* buffer, int32_t bigEndian, const ExifGpsInfo* info);
// 18 bytes at the offset: count 1, the GPS pointer (TIFF offset 26), next 0.
int32_t ExifWriteFirstIfd(uint8_t* buffer, int32_t offset, int32_t bigEndian);
// The entry count and every entry for the fields present.
int32_t ExifWriteGpsIfd(uint8_t* buffer, int32_t offset, int32_t bigEndian,
                        const ExifGpsInfo* info);
