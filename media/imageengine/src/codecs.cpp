// The codecs' shared version answer and the registration of the built-in
// decoders.
#include "codecbase.h"

// Answers one fixed version, 2.0.2, skipping each null output, and enters four decoders and one
// encoder in a component manager through two independent calls, under one shared priority.
int32_t ImgCodecVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                        int32_t capacity) {
  if (major) *major = 2;
  if (minor) *minor = 0;
  if (build) *build = 2;
  if (text && capacity > 0) {
    const char16_t* full = u"2.0.2.01252007";
    int32_t i = 0;
    // Stopping at capacity - 1 keeps room for the terminator: a capacity of 5 yields "2.0." and
    // the zero.
    for (; full[i] && i < capacity - 1; ++i) text[i] = full[i];
    text[i] = 0;
  }
  return kSysOk;
}

int32_t ImgRegisterDecoders(SysCompMgr* manager) {
  if (!manager) return kSysBadArg;
  struct Row {
    uint32_t classId, subType;
    SysComponentFactory factory;
  };
  const Row rows[] = {{kClassBmpDecoder, kImgSubBmp, BmpDecoderCreate},
                      {kClassPngDecoder, kImgSubPng, PngDecoderCreate},
                      {kClassGifDecoder, kImgSubGif, GifDecoderCreate},
                      {kClassJpegDecoder, kImgSubJpeg, JpegDecoderCreate}};
  for (const Row& r : rows) {
    const int32_t st = SysCompMgrRegister(manager, r.classId, kTypeImageDecoder, r.subType,
                                          kImgCodecPriority, r.factory);
    // The first refusal ends the run with rows already entered left in place: if GIF fails, BMP
    // and PNG stay and JPEG is not tried.
    if (st != kSysOk) return st;
  }
  return kSysOk;
}

int32_t ImgRegisterEncoders(SysCompMgr* manager) {
  if (!manager) return kSysBadArg;
  // Shares its subtype with the JPEG decoder, so the component type separates the two.
  return SysCompMgrRegister(manager, kClassJpegEncoder, kTypeImageEncoder, kImgSubJpeg,
                            kImgCodecPriority, JpegEncoderCreate);
}
