// libFuzzer target: bytes as a GIF file opened by the navigation build's
// GIF decoder, whose open reads the animation information block by block
// and whose frame count decodes every frame; then the first frame decoded
// into a buffer. Every size comes from the file and must stay within the
// picture's bounds and the caps; a refusal is a status, never a crash or a
// read past the stream. Build by hand with clang and
// -fsanitize=fuzzer,address (scripts/fuzz.sh).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/imageprocessing.h"
#include "imaging/navimageengine.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "testimages/writers.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const std::vector<imgw::Rgb8> pal = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<imgw::GifFrame> frames(3);
  frames[0] = {0, 0, 8, 6, std::vector<uint8_t>(48, 1), {}, 0, -1, 0, 10};
  frames[1] = {2, 2, 4, 3, std::vector<uint8_t>(12, 2), pal, 2, 0, 2, 20, true};
  frames[2] = {1, 0, 6, 2, std::vector<uint8_t>(12, 3), {}, 0, -1, 1, 30};
  seeds.add(imgw::GifFrames(8, 6, 2, pal, frames, 5));
  seeds.add(imgw::GifFrames(8, 6, 2, pal, frames, -1));
  seeds.add(imgw::Gif(5, 5, 1, pal, 0, 0, 5, 5, std::vector<uint8_t>(25, 1)));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  uint8_t empty = 0;
  SysCompMgr* manager = nullptr;
  if (SysCompMgrCreate(nullptr, &manager) != 0) std::abort();
  NavEngineRegister(manager);
  SysFile* s = SysMemFileOpen(bytes.empty() ? &empty : bytes.data(), static_cast<int32_t>(size));
  ImgDecSession* session = nullptr;
  if (ImgDecOpen(manager, s, kClassGifDecoder, &session) == 0) {
    int32_t anim[3] = {0, 0, 0};
    ImgDecGetProp(session, kImgPropLoopCount, anim, 12);
    if (anim[1] != 0 && anim[1] != 1) std::abort();
    int32_t frames = 0;
    ImgDecGetProp(session, kImgPropFrameCount, &frames, 4);
    if (frames < 0) std::abort();
    ImgDecClose(session);
  }
  ImageInfo info{};
  if (ImageGetInfo(manager, s, &info) == 0 && info.type == 4 &&
      static_cast<int64_t>(info.width) * info.height <= (1 << 20)) {
    ImageBuffer b{};
    b.format = kFormatRgb565;
    if (ImageDecodeToBuffer(manager, s, info.type, &b) == 0) ImageBufferFree(&b);
  }
  SysFileClose(s);
  SysCompMgrDestroy(manager);
  return 0;
}
