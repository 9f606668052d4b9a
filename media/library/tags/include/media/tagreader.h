// The tag reader component (class 0x94140075): reads the descriptive tags,
// stream properties and embedded cover picture of an audio or video file
// into a MediaTagInfo. Stateless apart from its pool: every call reads one
// file through the media stream layer (media/sysfile.h) and hands back a
// record the caller gives back through FreeTags. Results (record, texts,
// comment nodes, picture) come from the C heap. Any thread may call, one
// file and record per call.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/medialib.h"
#include "media/sysfile.h"

// kClassTagReader (0x94140075) is media/medialib.h's.

// Status codes of the component and its readers.
constexpr int32_t kTagOk = 0;
constexpr int32_t kTagBadArg = 2;
constexpr int32_t kTagNoTag = 3;
constexpr int32_t kTagNoMemoryFactory = 4;
constexpr int32_t kTagNoPicture = 5;
constexpr int32_t kTagBadHeader = 6;  // ID3v2 extended header or CRC, compressed v2.4 frame
constexpr int32_t kTagMissing = 7;    // a structure looked for is absent or unsupported
constexpr int32_t kTagReadFail = 8;   // read or seek failed, or a structure overruns the file
constexpr int32_t kTagBadType = 11;
constexpr int32_t kTagCannotOpen = 12;
constexpr int32_t kTagNullOutput = 13;
constexpr int32_t kTagNoMemory = 14;

// TagText encodings.
constexpr int32_t kTagOem = 0;      // 8-bit, OEM code page
constexpr int32_t kTagUtf16 = 1;    // little-endian, no BOM
constexpr int32_t kTagUtf16Be = 2;  // never left in a finished record
constexpr int32_t kTagUtf8 = 3;

// A text of one field. Present when length > 0 and data is set; data ends
// with a NUL of its encoding. The length only tells presence: convert up to
// the terminator.
struct TagText {
  int32_t encoding;
  int32_t length;
  uint8_t* data;
};

struct TagComment {
  char language[4];  // ISO 639-2, then a spare byte
  TagText text;
  TagComment* next;  // further comments (ID3v2 only)
};

// TagPictureFormat.
constexpr int32_t kTagPictureNone = 0;
constexpr int32_t kTagPictureBmp = 1;
constexpr int32_t kTagPictureJpeg = 2;
constexpr int32_t kTagPictureGif = 4;
constexpr int32_t kTagPicturePng = 8;

// The marker picture size the ID3v2 reader stores for "there is an APIC".
constexpr int32_t kTagPictureMarker = 100;

struct MediaTagInfo {
  uint16_t tagMajor;  // 2; 1 after an ID3v1 read
  uint8_t tagMinor;   // 4; ID3v1 0, ID3v1.1 1
  uint8_t tagRevision;
  int32_t track;
  int32_t trackTotal;
  int32_t year;
  int32_t duration;    // seconds
  int32_t bitRate;     // bits per second
  int32_t sampleRate;  // per second; MP4: the audio track's time scale
  TagText title;
  TagText artist;
  TagText album;
  TagText genre;
  TagComment comment;
  TagText copyright;
  TagText composer;
  TagText urlDescription;
  TagText coverUrl;
  int32_t pictureFormat;
  int32_t pictureSize;  // bytes; 0 none
};

// TagFileType by extension.
enum TagFileType : int32_t {
  kTagMp3 = 0,
  kTagAac = 1,
  kTagWma = 2,
  kTagMp4 = 3,
  kTagM4a = 4,
  kTagM4b = 5,
  kTagM4p = 6,
  kTagAsx = 7,
  kTagWav = 8,
  kTagAsf = 9,
  kTagMid = 10,
  kTagOgg = 11,
  kTag3g2 = 12,
};

// Component record: SysComponent first (entries, manager), then the pool.
struct TagReaderComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
  SysPool pool;
  SysEntry table[9];

  // The factory registered under kClassTagReader (main, sub type and
  // priority 0). 2 for null arguments, 4 when the pool has no room.
  static int32_t Create(SysCompMgr* manager, void** component);
};

// Entry slots 4 to 8 (0 Init, 1 Release, 2 GetClassId, 3 GetVersion).
typedef int32_t (*TagReadFileTagsFn)(void* component, const WCHAR* path, MediaTagInfo** info,
                                     int32_t ignored);
typedef int32_t (*TagReadStreamTagsFn)(void* component, SysFile* stream, int32_t type,
                                       MediaTagInfo** info, int32_t ignored);
typedef int32_t (*TagFreeTagsFn)(void* component, MediaTagInfo* info);
typedef int32_t (*TagReadCoverPictureFn)(void* component, const WCHAR* path, int32_t* format,
                                         int32_t* size, uint8_t** buffer);
typedef int32_t (*TagFreeCoverPictureFn)(void* component, uint8_t* buffer);

constexpr int32_t kTagEntryReadFileTags = 4;
constexpr int32_t kTagEntryReadStreamTags = 5;
constexpr int32_t kTagEntryFreeTags = 6;
constexpr int32_t kTagEntryReadCoverPicture = 7;
constexpr int32_t kTagEntryFreeCoverPicture = 8;

// A new record with the initial values (every number 0, no texts, comment
// language "eng", tag version 2.4.0); null when out of memory.
MediaTagInfo* MediaTagInfoCreate();
// Frees every text, the chained comments and the record; null is ignored.
void MediaTagInfoFree(MediaTagInfo* info);
// The type of a path by its extension (ASCII case ignored); -1 when it has
// none of the table (code 11 is Ogg, so "no type" cannot share it).
int32_t TagFileTypeFromPath(const WCHAR* path);
// The name of a genre index (above 148: 148, "Unknown").
const char* Id3GenreNameText(int32_t index);

// The readers, each on an open stream and a record of MediaTagInfoCreate.
int32_t Mp3ReadTags(SysFile* stream, MediaTagInfo* info);
int32_t AacReadTags(SysFile* stream, MediaTagInfo* info);
int32_t WavReadTags(SysFile* stream, MediaTagInfo* info);
int32_t AsfReadTags(SysFile* stream, MediaTagInfo* info);
int32_t Mp4ReadTags(SysFile* stream, MediaTagInfo* info);
int32_t OggReadTags(SysFile* stream, MediaTagInfo* info);
int32_t MidiReadTags(SysFile* stream, MediaTagInfo* info);

// Cover pictures: the stored bytes of the image (C heap), their count and
// format. 3 no tag, 5 no picture, 7/8 malformed.
int32_t Mp3ReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer);
int32_t WavReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer);
int32_t AsfReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer);
int32_t Mp4ReadCoverPicture(SysFile* stream, int32_t* format, int32_t* size, uint8_t** buffer);

// Reads the tags of a stream by type (types outside 0-12 give 11).
int32_t TagReadStream(SysFile* stream, int32_t type, MediaTagInfo* info);
