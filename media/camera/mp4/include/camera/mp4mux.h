// The MP4 and 3GP writer: one handle, Mp4Mux, that turns time-stamped video
// frames, sound frames and timed-text samples into one file whose movie box
// is written at close. Samples go into the media data as they arrive (one
// sample per chunk); the sample tables keep a fixed block each and spill
// full blocks between the samples, so memory stays constant however long
// the recording runs. Every time stamp and duration is in milliseconds;
// every multi-byte field in the file is big-endian.
//
// One thread at a time per handle; no locks. Files go through the media
// platform layer (media/sysfile.h), so paths are device paths.
#pragma once

#include <cstdint>

#include "media/sys.h"

// Four-character code with the first character in the most significant byte.
constexpr uint32_t Mp4FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) |  // byteorder-ok: a code from text
         (uint32_t(uint8_t(s[1])) << 16) |  // byteorder-ok: a code from text
         (uint32_t(uint8_t(s[2])) << 8) |   // byteorder-ok: a code from text
         uint32_t(uint8_t(s[3]));
}

// Result codes.
constexpr int32_t kMp4Ok = 0;
constexpr int32_t kMp4BadArg = 257;      // null/out-of-range argument, time stamp order
constexpr int32_t kMp4NoMemory = 258;    // also: a sample table past its spill limit
constexpr int32_t kMp4NoFile = 259;      // file did not open; no track of that kind
constexpr int32_t kMp4SeekFailed = 260;  // reading spilled table blocks back
constexpr int32_t kMp4ShortRead = 261;
constexpr int32_t kMp4ShortWrite = 262;
constexpr int32_t kMp4UnknownParam = 263;
constexpr int32_t kMp4BadData = 769;      // malformed AMR, missing VOP, AVC without start code
constexpr int32_t kMp4Unsupported = 771;  // codec without a sample entry
constexpr int32_t kMp4MissingBox = 772;
constexpr int32_t kMp4ChildFailed = 773;

// Caller records (copied whole; words marked unused are stored, never read).
struct Mp4ContainerInfo {
  uint32_t container;  // '3gp ', 'mp4 ', '3g2 ': kept; the brands are always 3gp5/3gp4
  uint32_t unused[5];
  uint32_t hasSound;
  uint32_t hasVideo;
  uint32_t hasText;
};
static_assert(sizeof(Mp4ContainerInfo) == 36);

struct Mp4VideoInfo {
  uint32_t codec;  // '263 ', '264 ', 'm4vs'
  uint32_t unused1;
  uint32_t width;
  uint32_t height;
  uint32_t frameRate;  // kept, not used
  uint32_t unused2[2];
};
static_assert(sizeof(Mp4VideoInfo) == 28);

struct Mp4AudioInfo {
  uint32_t codec;  // 'aac ', 'amrn', 'amrw', 'evrc', 'mp3 ', 'qcp '
  uint32_t unused1;
  uint32_t channels;
  uint32_t bitsPerSample;
  uint32_t unused2;
  uint32_t sampleRate;  // Hz, also the sound track's media time scale
  uint32_t unused3[2];
};
static_assert(sizeof(Mp4AudioInfo) == 32);

struct Mp4TextInfo {
  uint32_t language;  // packed ISO 639-2/T code for the text track's mdhd
  uint32_t unused1;
  int32_t left, top, right, bottom;
  uint32_t unused2;
};
static_assert(sizeof(Mp4TextInfo) == 28);

// Value of parameters 51 and 204: caller bytes, copied by the call.
struct Mp4MuxBytes {
  const uint8_t* data;
  int32_t length;
};

// Parameter ids of Mp4MuxSetParam.
constexpr int32_t kMp4ParamVideoConfig = 51;     // Mp4MuxBytes
constexpr int32_t kMp4ParamAmrMsPerSample = 52;  // uint32 ms, multiple of 20 up to 320
constexpr int32_t kMp4ParamLastFrameMs = 54;     // uint32 ms
constexpr int32_t kMp4ParamBufferSize = 55;      // int32 bytes of the write buffer
constexpr int32_t kMp4ParamTimes = 150;          // uint32[2] creation, modification
constexpr int32_t kMp4ParamAudioConfig = 204;    // Mp4MuxBytes

// Timed-text sample attributes, copied for each sample. Colours are bytes
// R, G, B, A. Justification codes: 3 centred, 2 right/bottom, other
// left/top. Scroll direction codes 1, 3, 4 (others: none).
struct Mp4TextStyleRun {
  uint32_t startChar, endChar;
  uint32_t font;  // 'seri', 'sans', 'mono'
  uint32_t face;  // bit 0 bold, 1 italic, 2 underline
  uint32_t size;
  uint8_t color[4];
};
struct Mp4TextHighlight {
  uint32_t startChar, endChar;
  uint8_t color[4];
};
struct Mp4TextBlink {
  uint32_t startChar, endChar;
};
struct Mp4TextKaraoke {
  uint32_t endTime, startChar, endChar;
};
struct Mp4TextHypertext {
  uint32_t startChar, endChar;
  uint32_t urlLength;
  uint8_t url[256];
  uint32_t altLength;
  uint8_t alt[256];
};
struct Mp4TextAttributes {
  int32_t left, top, right, bottom;
  int32_t horizontalJustify, verticalJustify;
  uint32_t vertical;
  uint8_t background[4];
  uint32_t scrollIn, scrollOut, scrollDirection, scrollDelay;
  uint32_t wrap, fillRegion;
  uint32_t styleCount;
  const Mp4TextStyleRun* styles;
  uint32_t highlightCount;
  const Mp4TextHighlight* highlights;
  const Mp4TextBlink* blinks;
  uint32_t blinkCount;
  uint32_t karaokeStart, karaokeCount;
  uint8_t karaokeColor[4];
  const Mp4TextKaraoke* karaoke;
  uint32_t hypertextCount;
  const Mp4TextHypertext* hypertexts;
};

struct Mp4Mux;

// Opens path (created or truncated) and makes the empty writer; nothing is
// written until the first sample. 257 null out, 259 path does not open,
// 258 out of memory (then nothing is left open).
int32_t Mp4MuxCreate(const WCHAR* path, Mp4Mux** out);
// Must come before the first sample; later calls only change the copies.
int32_t Mp4MuxSetContainerInfo(Mp4Mux* mux, const Mp4ContainerInfo* info);
int32_t Mp4MuxSetVideoInfo(Mp4Mux* mux, const Mp4VideoInfo* info);
int32_t Mp4MuxSetAudioInfo(Mp4Mux* mux, const Mp4AudioInfo* info);
// Also sets the container's has-text word.
int32_t Mp4MuxSetTextInfo(Mp4Mux* mux, const Mp4TextInfo* info);
int32_t Mp4MuxSetParam(Mp4Mux* mux, int32_t id, const void* value);
// nonKey 0 marks a key (intra) frame.
int32_t Mp4MuxWriteVideo(Mp4Mux* mux, const uint8_t* data, int32_t size, int32_t nonKey,
                         uint32_t timeStamp);
// AMR input is a run of whole 20 ms storage-format frames, grouped into
// samples of the AMR milliseconds per sample (parameter 52, else 20).
int32_t Mp4MuxWriteAudio(Mp4Mux* mux, const uint8_t* data, int32_t size, uint32_t duration);
// text: `length` UTF-16 units.
int32_t Mp4MuxWriteText(Mp4Mux* mux, const WCHAR* text, int32_t length, uint32_t start,
                        uint32_t duration, const Mp4TextAttributes* attributes);
// Bytes so far + the movie box as it would be now + 100.
int32_t Mp4MuxGetFileSize(Mp4Mux* mux, uint32_t* out);
// Finishes the file when a sample was written, then frees everything (always).
int32_t Mp4MuxClose(Mp4Mux* mux);
