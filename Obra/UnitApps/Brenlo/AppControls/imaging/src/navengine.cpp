// The classes of the navigation application's image engine build, in
// the order it registers them.
#include "imaging/navimageengine.h"

#include "media/imageview.h"
#include "media/imgcodec.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"

namespace {

constexpr NavEngineClass kClasses[] = {
    {kClassBmpDecoder, kTypeImageDecoder, kImgSubBmp, kImgCodecPriority},
    {kClassJpegDecoder, kTypeImageDecoder, kImgSubJpeg, kImgCodecPriority},
    {kClassJpegEncoder, kTypeImageEncoder, kImgSubJpeg, kImgCodecPriority},
    {kClassPngDecoder, kTypeImageDecoder, kImgSubPng, kImgCodecPriority},
    {kClassGifDecoder, kTypeImageDecoder, kImgSubGif, kImgCodecPriority},
    {kClassWbmpDecoder, kTypeImageDecoder, kImgSubWbmp, kImgCodecPriority},
    {kClassThumbGenerator, kTypeThumbGenerator, 255, kImgCodecPriority},
    {kClassPixelComponent, 0, 0, 0},
    {kClassImageViewer, 0, 0, 0},
};

}  // namespace

const NavEngineClass* NavEngineClasses(int32_t* count) {
  if (count) *count = static_cast<int32_t>(std::size(kClasses));
  return kClasses;
}

int32_t NavEngineRegister(SysCompMgr* manager) {
  if (!manager) return kSysBadArg;
  const SysComponentFactory codecs[] = {BmpDecoderCreate, JpegDecoderCreate, JpegEncoderCreate,
                                        PngDecoderCreate, GifDecoderCreate,  WbmpDecoderCreate};
  for (size_t i = 0; i < std::size(codecs); ++i) {
    const NavEngineClass& c = kClasses[i];
    if (int32_t st = SysCompMgrRegister(manager, c.classId, c.kind, c.index, c.priority, codecs[i]))
      return st;
  }
  // The thumbnail engine, the pixel component and the image view register
  // through their own calls, with the rows above.
  if (int32_t st = TGRegister(manager)) return st;
  if (int32_t st = ThumbEngineRegister(manager)) return st;
  return ImageViewerRegister(manager);
}
