// The audiobook decoder library "AReadyLB.dll": the metadata record of a
// book, the reader of our audiobook container and its decoder to 16-bit
// mono PCM. Every result is 0 for success, else one of the codes below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ce/types.h"

constexpr uint32_t kBookRecordVersion = 4964;  // the size word callers set
constexpr int32_t kBookMaxSections = 128;
constexpr int32_t kBookCoverCapacity = 64000;
constexpr uint32_t kBookFormatPcm = 0xC00C;    // played by the audiobook player
constexpr uint32_t kBookFormatAdpcm = 0xC010;  // played by the audiobook player
constexpr uint32_t kBookFormatMedia = 0xC00D;  // played by the media player library

// The metadata record: fields at the byte offsets the players read. The
// book's title stands twice: at 4 for the lists, and at 132, the first
// information line, where the media application's tag reader takes a
// book's name from (the narrator at 324 is its album, the author at 3204
// its artist). The cover pointer stands at 4960 on this 64-bit build; the
// size word still carries 4964 and serves as the version check.
struct AudiobookMetadata {
  uint32_t size;
  char title[128];
  char heading[192];
  char narrator[192];
  char text516[2624];
  char text3140[64];
  char author[64];
  char rights[256];
  char text3524[848];
  uint32_t format;
  uint32_t bitRate;
  uint32_t reserved4380[2];
  uint32_t sampleRate;
  uint32_t reserved4392[3];
  uint32_t fileSize;
  uint32_t duration;
  uint32_t reserved4412[5];
  uint32_t sectionCount;
  uint32_t sections[kBookMaxSections];
  uint32_t coverCapacity;
  uint32_t coverSize;
  uint32_t reserved4956;
  uint8_t* cover;
};
static_assert(offsetof(AudiobookMetadata, title) == 4);
static_assert(offsetof(AudiobookMetadata, heading) == 132);
static_assert(offsetof(AudiobookMetadata, narrator) == 324);
static_assert(offsetof(AudiobookMetadata, text516) == 516);
static_assert(offsetof(AudiobookMetadata, text3140) == 3140);
static_assert(offsetof(AudiobookMetadata, author) == 3204);
static_assert(offsetof(AudiobookMetadata, rights) == 3268);
static_assert(offsetof(AudiobookMetadata, text3524) == 3524);
static_assert(offsetof(AudiobookMetadata, format) == 4372);
static_assert(offsetof(AudiobookMetadata, bitRate) == 4376);
static_assert(offsetof(AudiobookMetadata, sampleRate) == 4388);
static_assert(offsetof(AudiobookMetadata, fileSize) == 4404);
static_assert(offsetof(AudiobookMetadata, duration) == 4408);
static_assert(offsetof(AudiobookMetadata, sectionCount) == 4432);
static_assert(offsetof(AudiobookMetadata, sections) == 4436);
static_assert(offsetof(AudiobookMetadata, coverCapacity) == 4948);
static_assert(offsetof(AudiobookMetadata, coverSize) == 4952);
static_assert(offsetof(AudiobookMetadata, cover) == 4960);
static_assert(sizeof(AudiobookMetadata) == 4968);

// Errors.
constexpr int32_t kBookErrArgument = 0x0A01;  // null argument or a wrong size word
constexpr int32_t kBookErrOpen = 0x0A02;      // the file cannot be read
constexpr int32_t kBookErrMagic = 0x0A03;     // not our container
constexpr int32_t kBookErrHeader = 0x0A04;    // a field out of range or past the file
constexpr int32_t kBookErrMemory = 0x0A05;

// The container, little-endian:
//   0  "ARLB" magic, 4 version word (1), 8 header size (>= 64)
//   12 format (0xC00C PCM, 0xC010 IMA-ADPCM, 0xC00D media), 16 sample rate,
//   20 bit rate of the payload (bits per second), 24 duration ms,
//   28 section count (at most 128 are kept), 32 section table offset,
//   36 cover offset, 40 cover size, 44 payload offset, 48 payload size,
//   52 text block offset, 56 text block size, 60 ADPCM block bytes
//   section table: count x u32 byte offsets into the payload
//   text block: title, author, narrator, rights, each zero-terminated
//   ADPCM blocks: u16 predictor, u8 step index, u8 0, then nibbles, low first
constexpr uint32_t kBookMagic = 0x424C5241;  // "ARLB"
constexpr uint32_t kBookHeaderBytes = 64;

extern "C" {
// flags 3: the record; 7: the cover too, into the caller's buffer of
// coverCapacity bytes (a cover that does not fit is not delivered).
int32_t AudibleAA_GetMetadata_WndCE(const WCHAR* path, AudiobookMetadata* record, int32_t flags);
int32_t AudibleAAOpenFile_WndCE(void** handle, const WCHAR* path);
int32_t AudibleAAReadPCMAudio(void* handle, void* buffer, int32_t bytes, int32_t* length);
int32_t AudibleAAGetAudioTimePos(void* handle);
int32_t AudibleAASetAudioTimePos(void* handle, int32_t ms);
int32_t AudibleAAGetAudioBytePos(void* handle);
int32_t AudibleAASetAudioBytePos(void* handle, int32_t bytePos);
int32_t AudibleAAGetAudioSection(void* handle, int32_t a, int32_t b);
int32_t AudibleAACloseFile(void* handle);
}

// The record's computations shared by the view library, the player and
// the controller.
// bytes x 8 / rate in ms without overflow; 0 for a rate of 0.
inline uint32_t BytesToMilliseconds(uint32_t bitRate, uint32_t low, uint32_t high) {
  if (bitRate == 0) return 0;
  const uint64_t bits = ((uint64_t(high) << 32) | low) * 8u;
  return uint32_t((bits / bitRate) * 1000u + ((bits % bitRate) * 1000u) / bitRate);
}

// The section count as the table can hold it.
inline int32_t BookSectionCount(const AudiobookMetadata* record) {
  if (!record) return 0;
  return record->sectionCount > uint32_t(kBookMaxSections) ? kBookMaxSections
                                                           : int32_t(record->sectionCount);
}

// The 1-based section of a position; 1 for none, never above the count.
inline int32_t SectionOfPosition(const AudiobookMetadata* record, int32_t position) {
  const int32_t count = BookSectionCount(record);
  if (count <= 1) return 1;
  int32_t s = 1;
  while (s < count && int64_t(position) >= int64_t(record->sections[s])) ++s;
  return s;
}

// Every section start but the first from a byte offset to milliseconds.
inline void BookSectionsToMilliseconds(AudiobookMetadata* record) {
  const int32_t count = BookSectionCount(record);
  for (int32_t i = 1; i < count; ++i)
    record->sections[i] = BytesToMilliseconds(record->bitRate, record->sections[i], 0);
}
