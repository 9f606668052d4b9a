// The Exif metadata component (class 0x94140071): a photo's GPS position
// read from and written into the GPS IFD of its Exif APP1 segment, and the
// segment, the GPS IFD or single GPS fields removed. Every change rewrites
// the photo through "<photo>.dest" beside it, renamed over the photo in one
// step, so a failed operation leaves the photo as it was.
//
// The APP1 segment is parsed and edited in memory: every IFD position,
// entry count and value offset is checked against the segment before use,
// and offset fields (IFD0, IFD1, the Exif IFD and the GPS IFD, by tag) move
// with the bytes an edit inserts or cuts. An edit that would grow the
// segment past its 16-bit length is refused.
//
// Statuses: 0; 1 read or write failure or a damaged structure; 2 bad
// argument; 3 unsupported tag; 4 no APP1 segment before the quantisation
// tables, or (reads, field removal) no GPS IFD; 6 unknown TIFF byte order;
// 7 a file cannot be opened or created; 8 out of memory.
// No state between calls; callers keep a photo to themselves meanwhile.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/exif_gps.h"
#include "media/sysfile.h"

// 21 words; the GPS writers' record is its prefix. Texts are allocated by a
// read: the area text is freed by ExifReleaseGpsInfo, the date text
// belongs to the caller (free with SysMemFree(nullptr, ...)).
struct GpsExifRecord {
  ExifGpsInfo gps;
  int32_t datePresent;
  char* dateText;  // DateTimeOriginal
  int32_t widthPresent;
  int32_t width;
  int32_t heightPresent;
  int32_t height;
};

constexpr uint32_t kClassExifMeta = 0x94140071;
constexpr int32_t kExifNoSegment = 4;
constexpr int32_t kExifBadByteOrder = 6;
constexpr int32_t kExifCannotOpen = 7;
constexpr int32_t kExifNoMemory = 8;

// Fills the record from degrees and metres as the navigation link does:
// whole arc-seconds, 'S' / 'W' for negative angles, the altitude truncated.
void GpsExifFromDegrees(double latitude, double longitude, double altitude, GpsExifRecord* record);

// The first Exif APP1 segment (marker 0xFFE1, "Exif" 0 0) before the
// quantisation tables: 0 with the file position of its marker; 1 not a
// JPEG or a damaged marker chain; 2 null output; 4 none.
int32_t ExifFindSegment(SysFile* stream, int64_t* position);

// Reads the position (and DateTimeOriginal, pixel dimensions) into the
// cleared record. Fields whose entries are malformed or point outside the
// segment read as absent. The stream is left open.
int32_t ExifReadGpsFromStream(SysFile* stream, GpsExifRecord* record);
// As above on the file at the path; 7 when it cannot be opened.
int32_t ExifReadGpsFromFile(const WCHAR* path, GpsExifRecord* record);
// Frees the area text and clears its flag. 0; 2 for null.
int32_t ExifReleaseGpsInfo(GpsExifRecord* record);

// Writes the present latitude, longitude, altitude and area text; a record
// with none of them leaves the file untouched and answers 0.
int32_t ExifWriteGps(const WCHAR* path, const GpsExifRecord* record);
// Many geotags in a row (one position for several photos): between
// ExifBeginBatch and ExifEndBatch, on the calling thread, each photo is
// still replaced as its call returns, and the syncs of the photos' folders
// that make the replacements durable are made once, by ExifEndBatch (until
// then a power cut may give a photo back as it was, never a damaged one).
// Batches nest; the outermost end syncs. ExifEndBatch: 0, 1 when a folder
// could not be synced, 2 without a batch.
void ExifBeginBatch();
int32_t ExifEndBatch();

// 0 and the photo unchanged when it has no APP1 segment.
int32_t ExifRemoveApp1(const WCHAR* path);
// 0 and the photo unchanged without APP1 or GPS IFD.
int32_t ExifRemoveGpsIfd(const WCHAR* path);
// Tag 2 latitude, 4 longitude, 6 altitude (each with its reference), 28
// area information; 3 for any other tag; 4 without APP1 or GPS IFD; 0 and
// the photo unchanged when the entry is missing.
int32_t ExifRemoveGpsField(const WCHAR* path, int32_t tag);

// The edit on bytes in memory, for the fuzz target and the tests: the
// photo's new bytes in *out (malloc'ed, free with std::free) on 0.
// operation: 0 write GPS, 1 remove APP1, 2 remove GPS IFD, 3 remove field.
int32_t ExifRewriteBytes(const uint8_t* photo, int32_t size, int32_t operation,
                         const GpsExifRecord* record, int32_t tag, uint8_t** out, int32_t* outSize);

// The component's entries: 0 answers 2, 1 close, 2 class id, 3 version
// (1.5.0 "03262007"), 4..10 the operations above in header order.
int32_t ExifRegisterComponent(SysCompMgr* manager);
