// The writer's handle: box objects, tracks, the scratch area lent to the
// sample tables and the AMR staging area. Private to mp4mux.cpp and
// texttrack.cpp.
#pragma once

#include "boxes.h"

struct Mp4Mux {
  mp4::CMovieBox* movie = nullptr;
  mp4::CFileTypeBox* fileType = nullptr;
  mp4::CMediaDataBox* mediaData = nullptr;
  mp4::CTrackBox* video = nullptr;
  mp4::CTrackBox* sound = nullptr;
  mp4::CTrackBox* text = nullptr;
  mp4::CBoxStream* stream = nullptr;
  int32_t bufferSize = 0;
  uint32_t bytesWritten = 0;
  uint32_t soundMs = 0;
  uint32_t lastVideoStamp = 0, textEnd = 0, lastVideoStep = 0;
  SysFile* file = nullptr;
  Mp4ContainerInfo container{};
  Mp4VideoInfo videoInfo{};
  Mp4AudioInfo audioInfo{};
  Mp4TextInfo textInfo{};
  bool started = false;
  uint8_t* videoConfig = nullptr;
  uint32_t videoConfigLength = 0;
  uint8_t* soundConfig = nullptr;
  uint32_t soundConfigLength = 0;
  uint8_t* scratch = nullptr;
  uint8_t* amrStage = nullptr;
  uint32_t amrMsPerSample = 0, stagedMs = 0, stagedBytes = 0, amrStageCapacity = 0;
  uint32_t creation = 0, modification = 0;
  bool timesGiven = false;
  uint32_t lastFrameMs = 0;
  uint32_t amrWbFormat = 0;
  bool videoWritten = false;
  mp4::NoticeRecord* notices = nullptr;
  uint32_t noticeCount = 0;
};

namespace mp4 {
// Runs the start (ftyp, mdat header, tracks) unless done; mp4mux.cpp.
int32_t EnsureStarted(Mp4Mux* m);
// Text track (texttrack.cpp).
int32_t ApplyTextInfo(CTrackBox* track, const Mp4TextInfo& info);
int32_t AddTextEdit(CTrackBox* track, uint32_t gapStart, uint32_t gapEnd, bool final);
// UTF-16 to UTF-8, each unit alone (1 to 3 bytes); answers the bytes, or 0
// with an empty string when the text does not fit `capacity` - 1 bytes.
uint32_t Utf16ToUtf8(const WCHAR* text, int32_t length, uint8_t* out, uint32_t capacity);
}  // namespace mp4
