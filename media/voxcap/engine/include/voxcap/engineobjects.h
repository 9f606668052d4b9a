// The recording library's own engine objects: the AAC encoder adapter
// ('encd' / "aac ") over the library's AAC-LC encoder, and the AAC file
// muxer ('muxr' / "aac "), which writes the encoder's frames as they are.
// Made by the library's engine factory (CreateEngineObject).
#pragma once

#include <cstdint>

#include "camera/recengine.h"

struct AacEncHandle;

namespace camrec {

// Parameter ids of the adapter beyond the engine's.
constexpr uint32_t kPropAacOutputFormat = 0x11000015;  // 1: an ADTS header on every frame
constexpr uint32_t kPropAacAuxFlag = 0x11000016;
// Timing slot of the AAC stages.
constexpr int kAacStatsSlot = 4;

class AacEncoderAdapter : public CEncoder {
 public:
  ~AacEncoderAdapter() override;
  uint32_t GetType() const override { return FourCC("aac "); }
  // One frame (1024 samples a channel, frameBytes()) per call.
  int32_t Encode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outSize,
                 int32_t* produced, int32_t* keyFrame) override;
  int32_t SetProperty(uint32_t id, const void* value) override;
  int32_t GetProperty(uint32_t id, void* value) override;
  int32_t Reset() override;
  uint32_t frameBytes() const { return frameBytes_; }
  int32_t outputFormat() const { return outputFormat_; }

 private:
  AacEncHandle* encoder_ = nullptr;
  int32_t sampleRate_ = 0, channels_ = 0;
  int32_t outputFormat_ = 0, qualityIndex_ = 1, auxFlag_ = 0;
  AudioParams record_{};
  uint32_t frameBytes_ = 0;
  EngineStats stats_;
};

class AacFileMuxer : public CFileWriter {
 public:
  ~AacFileMuxer() override;
  uint32_t GetType() const override { return FourCC("aac "); }
  // Creates (truncates) the file and writes nothing; 257 when it does not open.
  int32_t Create(const WCHAR* path) override;
  // A file that got no sound is removed (0x3037).
  int32_t Close() override;
  int32_t SetFileParam(const FileParams* p) override { return p ? 0 : kRecBadArg; }
  int32_t SetVideoParam(const VideoParams*) override { return kRecNotSupported; }
  // Only "aac " sound: anything else 4.
  int32_t SetAudioParam(const AudioParams* p) override;
  int32_t WriteAudio(const uint8_t* data, int32_t length, uint32_t duration) override;
  int32_t WriteVideo(const uint8_t*, int32_t, int32_t, uint32_t) override { return 0; }
  int32_t GetSize(uint32_t* size) override;
  int32_t SetProperty(uint32_t id, const void* value) override;
  int32_t GetProperty(uint32_t id, void* value) override;
  // 0 for "aac "; else writes "aac " back and answers 0x4006; 2 for null.
  static int32_t CheckFormat(uint32_t* code);

 private:
  SysFile* file_ = nullptr;
  WCHAR* path_ = nullptr;
  uint32_t size_ = 0;
  bool failed_ = false;
  EngineStats stats_;
};

}  // namespace camrec
