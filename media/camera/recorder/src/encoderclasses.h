// The three 'encd' engine objects. Private to the recorder library.
#pragma once

#include "camera/encoders.h"
#if TREK_VOXCAP_BUILD
#include "voxcap/amrconv.h"
#endif

namespace camrec {

// H.263 and MPEG-4 share everything but the settings at creation.
class CVideoEncoderWrapper : public CEncoder {
 public:
  ~CVideoEncoderWrapper() override;
  int32_t Encode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outSize,
                 int32_t* produced, int32_t* keyFrame) override;
  int32_t SetProperty(uint32_t id, const void* value) override;
  int32_t GetProperty(uint32_t id, void* value) override;
  uint32_t GetType() const override { return FourCC("m4vs"); }

 protected:
  explicit CVideoEncoderWrapper(uint32_t syntax) : syntax_(syntax) {}

 private:
  bool EnsureSettings();
  // Reports success while no instance exists, so a property can be set before the first Encode.
  int32_t Pass(uint32_t id, uint32_t value);

  const uint32_t syntax_;
  // Allocated on first use and owned here. It collects what callers set before the first Encode,
  // which creates the encoder from it.
  VideoEncoderParams* settings_ = nullptr;
  void* instance_ = nullptr;
  uint32_t packetSize_ = 0;
  // The settings record has no packet size field, so this flag makes the first Encode send
  // packetSize_ on its own. A flag is needed because 0 could be a value that was set.
  bool packetSizeSet_ = false;
  uint32_t spare_ = 0;
  EngineStats stats_;
};

class CH263Encoder : public CVideoEncoderWrapper {
 public:
  CH263Encoder() : CVideoEncoderWrapper(0) {}
};

class CMpeg4Encoder : public CVideoEncoderWrapper {
 public:
  CMpeg4Encoder() : CVideoEncoderWrapper(1) {}
};

class CAmrEncoder : public CEncoder {
 public:
  ~CAmrEncoder() override;
  int32_t Encode(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outSize,
                 int32_t* produced, int32_t* keyFrame) override;
  int32_t SetProperty(uint32_t id, const void* value) override;
  int32_t GetProperty(uint32_t id, void* value) override;
  int32_t Reset() override;
  uint32_t GetType() const override { return FourCC("amrn"); }
  int32_t mode() const { return mode_; }

 private:
#if TREK_VOXCAP_BUILD
  // The recording library encodes through its PCM-to-AMR converter.
  AmrConverter* converter_ = nullptr;
#else
  AmrEncoderState* state_ = nullptr;
#endif
  // Runs from 101 to 108, and mode - 101 is the index the AMR frame encoder is given: the starting
  // 102 is index 1, with 14-byte frames.
  int32_t mode_ = 102;
  EngineStats stats_;
};

}  // namespace camrec
