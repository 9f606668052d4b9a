// The thumbnail generator for still pictures (JPEG, PNG, GIF, BMP, WBMP):
// one file into a small frame of a requested format that fits a box, made
// in steps of one band of lines so the thumbnail engine can spread it over
// timer ticks. JPEG photos are decoded scaled by the decoder, or taken from
// the Exif thumbnail the camera embedded (small thumbnails); the result is
// a frame or, when asked, a JPEG in a memory stream.
//
// Band heights: 16 lines, 8 above 4,000,000 source pixels, 4 above
// 9,000,000; after the first band the height is multiplied once so that a
// step takes about 80 ms on the platform tick (TGBandFactor).
//
// The component ThumbGeneratorComponent (class 0x94140201, main type
// 0x7000000, sub type 255, priority 3) has ten entries: 0 Init, 1 Uninit,
// 2 class id, 3 version, 4 TGBegin, 5 TGStep, 6 TGGetResult,
// 7 TGIsKindSupported, 8 TGIsFileSupported, 9 TGGetExtensions. One
// instance serves one file, on one thread.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/sysfile.h"

constexpr uint32_t kClassThumbGenerator = 0x94140201;
constexpr int32_t kTGNoSource = 4104;
constexpr int32_t kTGDone = -1;

// Seven words; the source stream is handed over (the generator closes it).
struct TGRequest {
  const WCHAR* path;  // not read here
  SysFile* source;
  uint32_t format;  // 0x16000777, 0x16001777, 0x15000454, 0x15001454, 0x50000811, 0x50001811
  int32_t width, height;
  int32_t wholeImage;  // every line in one band
  int32_t keepAlpha;   // keep an indexed or alpha source's transparency
};

struct TGOptions {
  int32_t size;  // 16
  int32_t encodeJpeg;
  int32_t smallThumb;  // no orientation rule; JPEG: the Exif thumbnail first
  int32_t fitExif;     // reduce the Exif thumbnail towards the box
};

// The result is an ImageFrame (free with FrameDestroy) or a SysFile.
struct TGResult {
  void* result;
  int32_t sourceWidth, sourceHeight;
  int32_t exifUsed;
  int32_t isStream;
};

// k of the band heights after a first band of `elapsed` ms: the whole
// part of (t + 79) / t with t at least 1.
int32_t TGBandFactor(uint32_t elapsed);

class CTEImageTG {
 public:
  explicit CTEImageTG(SysCompMgr* manager);
  virtual ~CTEImageTG();
  CTEImageTG(const CTEImageTG&) = delete;
  CTEImageTG& operator=(const CTEImageTG&) = delete;

  // 0 ready to step (or done through the Exif thumbnail); 2 null request;
  // 3 a format outside the six, an unknown kind or an empty picture; 4
  // out of memory; 4104 no source; the probe's or the session's status.
  int32_t Begin(const TGRequest* request, const TGOptions* options);
  // 0 more to do; -1 complete; 1 nothing to do; else the failure (the run
  // is then over and its result freed).
  int32_t Step();
  // Hands the frame (or, with encode-to-JPEG, the stream) over. 2 for a
  // null record or nothing to give.
  int32_t GetResult(TGResult* result);
  static int32_t IsKindSupported(int32_t kind, int32_t* supported);
  // ".jpeg", ".jpg", ".png", ".bmp", ".wbmp", ".gif" without regard to
  // case. 2 for a null or empty path, a path without a dot or null out.
  static int32_t IsFileSupported(const WCHAR* path, int32_t* supported);
  // The list ".jpeg;.jpg;.png;.bmp;.wbmp;.gif;" (32 characters and the
  // terminator). 4 with 33 in *length when the buffer is shorter; 2 null.
  static int32_t GetExtensions(WCHAR* buffer, int32_t* length);

  int32_t LinesPerBand() const { return linesPerBand_; }
  int32_t CurrentLine() const { return currentLine_; }
  int32_t TargetWidth() const { return targetWidth_; }
  int32_t TargetHeight() const { return targetHeight_; }

 private:
  void Finish(bool abort, int32_t* status);
  bool ExifPath();
  int32_t DecodeGifBand();
  int32_t EncodeFrame();
  void CloseSession();

  int32_t currentLine_ = 0;
  ImgDecSession* session_ = nullptr;
  int32_t bandWidth_ = 0, bandHeight_ = 0;
  int32_t bandMode_ = 1, passes_ = 0;
  int32_t linesPerBand_ = 0;
  bool done_ = false;
  int32_t kind_ = 0;
  uint8_t* palette_ = nullptr;
  int32_t paletteBytes_ = 0;
  SysCompMgr* manager_;
  ImageFrame* frame_ = nullptr;
  int32_t sourceWidth_ = 0, sourceHeight_ = 0;
  int32_t targetWidth_ = 0, targetHeight_ = 0;
  SysFile* encoded_ = nullptr;
  SysFile* source_ = nullptr;
  bool fitExif_ = true;
  bool wholeImage_ = false, keepAlpha_ = false;
  bool timing_ = false, exifUsed_ = false, encodeJpeg_ = false;
  bool palettePath_ = false, pngPaletteAlpha_ = false, gifTransparency_ = false;
  uint32_t startTick_ = 0;
  uint32_t targetFormat_ = 0;
  uint8_t transparentIndex_ = 0;
  ImgFrameRecord gifFrame_{};
};

// Registers ThumbGeneratorComponent with the manager.
int32_t TGRegister(SysCompMgr* manager);
