// The Exif reader of the media library: the camera, date, exposure and
// pixel-size fields of a JPEG photo's APP1 Exif segment (IFD0 and the Exif
// IFD; IFD1 and GPS are not read). A plain function on a media stream; the
// record and its buffers come from the C heap and go back through ExifFree.
#pragma once

#include <cstdint>

#include "media/sysfile.h"

struct ExifRational {
  uint32_t numerator;
  uint32_t denominator;
};

// Indexes of ExifInfo::present: 1 when read; the byte length for the
// texts, the comment and the maker note; 20 for the dates; the count of
// the ISO speed list.
enum ExifField : int32_t {
  kExifMake,
  kExifModel,
  kExifDateTimeOriginal,
  kExifDateTimeDigitized,
  kExifVersion,
  kExifXResolution,
  kExifYResolution,
  kExifResolutionUnit,
  kExifUserComment,
  kExifIsoSpeed,
  kExifFlash,
  kExifLightSource,
  kExifExposureProgram,
  kExifColorSpace,
  kExifShutterSpeed,
  kExifFNumber,
  kExifAperture,
  kExifCompressedBits,
  kExifExposureTime,
  kExifFocalLength,
  kExifBrightness,
  kExifExposureBias,
  kExifMaxAperture,
  kExifSubjectDistance,
  kExifMeteringMode,
  kExifExposureIndex,
  kExifDateTime,
  kExifSoftware,
  kExifOrientation,
  kExifImageDescription,
  kExifYCbCrPositioning,
  kExifCopyright,
  kExifComponents,
  kExifFlashpixVersion,
  kExifPixelXDimension,
  kExifPixelYDimension,
  kExifMakerNote,
  kExifFieldCount
};

struct ExifInfo {
  int32_t valid;  // 1 for a record of ExifRead
  char* make;
  char* model;
  char dateTimeOriginal[20];  // "YYYY:MM:DD HH:MM:SS" and its NUL
  char dateTimeDigitized[20];
  uint8_t exifVersion[4];
  ExifRational xResolution, yResolution;
  uint32_t resolutionUnit;
  char* userComment;  // after its 8-byte code; not read for "Unicode"
  uint16_t flash;
  uint16_t* isoSpeedRatings;
  uint16_t lightSource, exposureProgram, colorSpace;
  ExifRational shutterSpeed, fNumber, aperture, compressedBitsPerPixel, exposureTime, focalLength,
      brightness, exposureBias, maxAperture, subjectDistance;
  uint32_t meteringMode;
  ExifRational exposureIndex;
  char dateTime[20];
  char* software;
  uint16_t orientation;
  char* imageDescription;
  uint16_t yCbCrPositioning;
  char* copyright;
  uint32_t componentsConfiguration;
  uint8_t flashpixVersion[4];
  // SHORT or LONG in the file.
  uint32_t pixelXDimension, pixelYDimension;
  uint8_t* makerNote;
  uint16_t present[kExifFieldCount];
};

constexpr int32_t kExifParse = 1;
constexpr int32_t kExifNotFound = -1;
constexpr int32_t kExifNoRecord = 4;
constexpr int32_t kExifSeekFailed = 4101;
constexpr int32_t kExifReadFailed = 4102;

// 0 with *out set; on any other result *out is null. Mode 1 parses; any
// other mode only finds the segment and answers -1. -1: not a JPEG file,
// no Exif segment before the first 0xDB byte, or no memory while parsing.
// With `gps`, the photo's position is read from the same segment too (its
// `valid` is 1 when both coordinates were read).
struct ExifGps;
int32_t ExifRead(SysFile* stream, ExifInfo** out, int32_t mode, ExifGps* gps = nullptr);
// Parses TIFF bytes into the record: 0 (also when it stops at a value
// outside the data, keeping what it read), -1 out of memory.
int32_t ExifParseTiff(const uint8_t* tiff, int64_t length, ExifInfo* info);
// Frees a record of ExifRead with its buffers; null and other records are ignored.
void ExifFree(ExifInfo* info);

// The position of a photo from its GPS IFD (Exif tag 34853): the least
// reader the photo places need (references, degrees-minutes-seconds and
// the area text), not the whole GPS record.
struct ExifGps {
  int32_t valid;
  char latitudeRef;    // 'N' or 'S'; 0 when absent
  char longitudeRef;   // 'E' or 'W'
  double latitude[3];  // degrees, minutes, seconds
  double longitude[3];
  char area[64];  // GPSAreaInformation after its 8-byte code when it has one, 8-bit text
};
// 0 when both coordinates were read (each as three rationals with non-zero
// denominators); -1 otherwise, and for the reasons of ExifRead.
int32_t ExifReadGps(SysFile* stream, ExifGps* out);
