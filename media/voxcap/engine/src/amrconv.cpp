// The PCM-to-AMR converter over the AMR-NB frame encoder.
#include "voxcap/amrconv.h"

#include <new>

#include "ce/bytes.h"
#include "media/sysfile.h"
#include "voxcap/amrenc.h"
#include "voxcap/amrparam.h"

namespace {

// Turns 8 kHz PCM into AMR one 320-byte frame at a time. Single frames, caller buffers and whole
// files all end in the same frame encoder, which writes to whatever output is attached to the
// converter. The whole-file conversions open source and destination, run the stream loop and then
// close both, deleting the destination on any error. Public calls take mode codes 101 to 108,
// which become modes 0 to 7 just before encoding.
constexpr int32_t kFrameBytes = 320;
const char kAmrHeader[] = "#!AMR\n";

bool GoodMode(int32_t code) { return code >= 101 && code <= 108; }

// The source must already stand at its first sample. The converter made here borrows the
// destination, so destroying it leaves the file open for Finish().
int32_t EncodePcmStream(SysFile* source, SysFile* destination, int32_t mode, int32_t frames,
                        AmrProgressFn progress, void* user, bool header) {
  // Zero means the whole source is PCM: 1000 bytes give 3 frames, and the last 40 bytes are
  // dropped.
  if (frames == 0) frames = int32_t(SysFileGetSize(source) / kFrameBytes);
  AmrConverter* c = AmrConverterCreate(0);
  if (!c) return kAmrConvNoEncoder;
  c->output = destination;
  if (header && SysFileWrite(destination, kAmrHeader, 6) != 6) {
    AmrConverterDestroy(c);
    return kAmrConvWrite;
  }
  int16_t samples[160];
  int32_t done = 0;
  // A short read ends the loop without an error, so fewer frames than announced can still be a
  // success.
  while (done < frames && SysFileRead(source, samples, kFrameBytes) == kFrameBytes) {
    if (int32_t rc = AmrConverterEncodeFrame(c, samples, mode)) {
      AmrConverterDestroy(c);
      return rc;
    }
    ++done;
    if (progress && progress(frames, done, user) == 0) {
      AmrConverterDestroy(c);
      return kAmrConvCancelled;
    }
  }
  AmrConverterDestroy(c);
  return 0;
}

// Closes both; a failed destination goes.
int32_t Finish(SysFile* source, SysFile* destination, const WCHAR* path, int32_t rc) {
  SysFileClose(source);
  // A failing close can mean lost data, so it turns success into a write error, but it never hides
  // an earlier result.
  if (SysFileClose(destination) != 1 && rc == 0) rc = kAmrConvWrite;
  if (rc != 0) SysFileDelete(path);
  return rc;
}

}  // namespace

AmrConverter* AmrConverterCreate(int32_t dtx) {
  auto* c = new (std::nothrow) AmrConverter;
  if (!c) return nullptr;
  if (AmrEncCreate(&c->encoder, dtx, "encoder") != 0 || !c->encoder) {
    delete c;
    return nullptr;
  }
  return c;
}

// Does not close the attached output; AmrConverterCloseFile() does that for converters that own a
// file.
void AmrConverterDestroy(AmrConverter* c) {
  if (!c) return;
  if (c->encoder) AmrEncDestroy(&c->encoder);
  delete c;
}

int32_t AmrConverterEncodeFrame(AmrConverter* c, const int16_t* samples, int32_t mode) {
  if (!c || !samples || !c->output || mode < 0 || mode > 7) return kAmrConvBadArg;
  // The check comes before encoding but the reset after it: the homing frame itself is still
  // encoded and written, and the next frame starts from the initial state.
  const bool homing = AmrIsHomingFrame(samples) != 0;
  uint8_t frame[32];
  uint8_t used = 0;
  const int n = AmrEncEncodeFrame(c->encoder, mode, samples, frame, &used);
  // 32 bytes is the largest storage frame, that of 12.2 kbit/s with its header byte.
  if (n < 1 || n > 32 || SysFileWrite(c->output, frame, n) != n) return kAmrConvWrite;
  if (homing) AmrEncReset(c->encoder);
  return 0;
}

int32_t AmrConverterEncodeToBuffer(AmrConverter* c, const int16_t* samples, int32_t* bytes,
                                   int32_t modeCode, uint8_t* buffer, int32_t* capacity) {
  if (!c || !samples || !bytes || !buffer || !capacity || !GoodMode(modeCode))
    return kAmrConvBadArg;
  SysFile* out = SysMemFileOpen(buffer, *capacity);
  if (!out) return kAmrConvWrite;
  // The buffer takes the place of the converter's output and is detached again on every way out,
  // so a converter with an open file does not belong here.
  c->output = out;
  const int32_t frames = *bytes / kFrameBytes;
  int32_t done = 0, first = 0;
  for (; done < frames; ++done) {
    // Judges the fit by the first frame's size. With 32-byte frames and a capacity of 100, the
    // fourth would need 128, so three are written: 96 bytes out, 960 consumed. The first frame has
    // no such check; if it does not fit, the call fails and leaves both counts as they were.
    if (done > 0 && int64_t(done + 1) * first > *capacity) break;
    const int64_t before = SysFileTell(out);
    if (int32_t rc = AmrConverterEncodeFrame(c, samples + size_t(done) * 160, modeCode - 101)) {
      c->output = nullptr;
      SysFileClose(out);
      return rc;
    }
    if (done == 0) first = int32_t(SysFileTell(out) - before);
  }
  *bytes = done * kFrameBytes;
  c->output = nullptr;
  *capacity = int32_t(SysFileTell(out));
  SysFileClose(out);
  return 0;
}

AmrConverter* AmrConverterOpenFile(const WCHAR* path, int32_t dtx) {
  if (!path) return nullptr;
  AmrConverter* c = AmrConverterCreate(dtx);
  if (!c) return nullptr;
  c->output = SysFileOpen(path, 2);
  if (!c->output) {
    AmrConverterDestroy(c);
    return nullptr;
  }
  if (SysFileWrite(c->output, kAmrHeader, 6) != 6) {
    SysFileClose(c->output);
    SysFileDelete(path);
    AmrConverterDestroy(c);
    return nullptr;
  }
  return c;
}

int32_t AmrConverterEncodeBuffer(AmrConverter* c, const int16_t* samples, int32_t bytes,
                                 int32_t* consumed, int32_t modeCode, AmrProgressFn progress,
                                 void* user) {
  // Less than one frame is an error here, whereas AmrConverterEncodeToBuffer() accepts it and
  // consumes nothing.
  if (!c || !samples || !GoodMode(modeCode) || bytes < kFrameBytes || !consumed)
    return kAmrConvBadArg;
  const int32_t frames = bytes / kFrameBytes;
  for (int32_t i = 0; i < frames; ++i) {
    if (int32_t rc = AmrConverterEncodeFrame(c, samples + size_t(i) * 160, modeCode - 101))
      return rc;
    // The frame just reported is already in the file when the caller cancels, and *consumed stays
    // unset.
    if (progress && progress(frames, i + 1, user) == 0) return kAmrConvCancelled;
  }
  *consumed = frames * kFrameBytes;
  return 0;
}

void AmrConverterCloseFile(AmrConverter* c) {
  if (!c) return;
  if (c->output) SysFileClose(c->output);
  c->output = nullptr;
  AmrConverterDestroy(c);
}

int32_t ReadWavHeader(SysFile* f, int32_t* frames) {
  if (!f || !frames) return kAmrConvBadArg;
  const int64_t fileSize = SysFileGetSize(f);
  uint8_t head[12];
  if (SysFileRead(f, head, 12) != 12 || SysMemCompare(head, "RIFF", 4) != 0 ||
      SysMemCompare(head + 8, "WAVE", 4) != 0)
    return kAmrConvBadWav;
  uint8_t chunk[8];
  // "fmt " has to be the first chunk; others may stand only between it and "data".
  if (SysFileRead(f, chunk, 8) != 8 || SysMemCompare(chunk, "fmt ", 4) != 0) return kAmrConvBadWav;
  const uint32_t fmtSize = ce::get_le32(chunk + 4);
  if (fmtSize < 16) return kAmrConvBadWav;
  uint8_t fmt[16];
  if (SysFileRead(f, fmt, 16) != 16) return kAmrConvBadWav;
  // In order: format tag 1 for PCM, one channel, 8000 samples a second and, at offset 14, 16 bits
  // a sample.
  if (ce::get_le16(fmt) != 1 || ce::get_le16(fmt + 2) != 1 || ce::get_le32(fmt + 4) != 8000 ||
      ce::get_le16(fmt + 14) != 16)
    return kAmrConvNotPcm;
  // Chunks are walked within the file, each padded to an even size.
  int64_t at = 20 + int64_t(fmtSize) + (fmtSize & 1);
  // Success leaves the file at the first sample, where EncodePcmStream() starts reading.
  for (;;) {
    if (at + 8 > fileSize || SysFileSeek(f, 0, at) != 0 || SysFileRead(f, chunk, 8) != 8)
      return kAmrConvBadWav;
    const uint32_t size = ce::get_le32(chunk + 4);
    if (SysMemCompare(chunk, "data", 4) == 0) {
      if (size == 0) return kAmrConvBadWav;
      // A size past the end converts the whole frames that are there.
      const int64_t present = fileSize - (at + 8);
      // If the header claims 32000 bytes but 1000 are present, 3 frames are reported. Under 320
      // bytes the count is 0 with a success code, so callers must check it.
      const int64_t bytes = int64_t(size) < present ? int64_t(size) : present;
      *frames = int32_t(bytes / kFrameBytes);
      return 0;
    }
    // A 5-byte chunk moves the position by 8 + 5 + 1 = 14. The 64-bit sum cannot wrap on a huge
    // size, and the step of at least 8 guarantees the walk ends.
    at += 8 + int64_t(size) + (size & 1);
  }
}

int32_t ConvertWavFileToAmr(const WCHAR* source, const WCHAR* destination, int32_t modeCode,
                            AmrProgressFn progress, void* user) {
  if (!source || !destination || !GoodMode(modeCode)) return kAmrConvBadArg;
  SysFile* in = SysFileOpen(source, 1);
  if (!in) return kAmrConvNoSource;
  int32_t frames = 0;
  // The header is read before a destination exists: a refused source
  // leaves none.
  if (int32_t rc = ReadWavHeader(in, &frames)) {
    SysFileClose(in);
    return rc;
  }
  // Must be caught here, because EncodePcmStream() would take 0 as a request to count frames from
  // the file size, header included.
  if (frames == 0) {
    SysFileClose(in);
    return kAmrConvBadWav;
  }
  SysFile* out = SysFileOpen(destination, 2);
  if (!out) {
    SysFileClose(in);
    return kAmrConvWrite;
  }
  const int32_t rc = EncodePcmStream(in, out, modeCode - 101, frames, progress, user, true);
  return Finish(in, out, destination, rc);
}

int32_t ConvertPcmBufferToAmr(const int16_t* samples, int32_t bytes, const WCHAR* destination,
                              int32_t modeCode, AmrProgressFn progress, void* user) {
  if (!samples || bytes < kFrameBytes || !destination || !GoodMode(modeCode)) return kAmrConvBadArg;
  // The cast is only for the call's signature: the samples are read through this file, not
  // written.
  SysFile* in = SysMemFileOpen(const_cast<int16_t*>(samples), bytes);
  if (!in) return kAmrConvNoSource;
  SysFile* out = SysFileOpen(destination, 2);
  if (!out) {
    SysFileClose(in);
    return kAmrConvWrite;
  }
  const int32_t rc = EncodePcmStream(in, out, modeCode - 101, 0, progress, user, true);
  return Finish(in, out, destination, rc);
}
