// libFuzzer target: bytes as a JPEG file through the decode session (the
// engine's own JPEG decoder): whole pictures converted row by row, then a
// region at a reduced output size and a scaled decode, each into a buffer
// of exactly its size. Build by hand with clang and
// -fsanitize=fuzzer,address (scripts/fuzz.sh).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decodefuzz.h"
#include "media/imgsession.h"
#include "testimages/writers.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const imgw::JpegImage pictures[] = {{24, 17, 3, 2, 2},
                                      {20, 12, 3, 2, 1, false, false, 1},
                                      {9, 16, 3, 1, 2},
                                      {16, 8, 1, 1, 1},
                                      {17, 9, 3, 1, 1, true},
                                      {32, 24, 3, 2, 2, false, true},
                                      {18, 10, 1, 1, 1, false, true, 2}};
  for (const imgw::JpegImage& s : pictures) {
    std::vector<uint8_t> pixels(static_cast<size_t>(s.w) * s.h * s.components);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 7);
    seeds.add(imgw::JpegFile(s, pixels));
  }
}

// Region mode and the scaled decode on a picture small enough.
void DecodeParts(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  SysFile* s = SysMemFileOpen(bytes.data(), static_cast<int32_t>(size));
  SysCompMgr* manager = nullptr;
  if (!s || SysCompMgrCreate(nullptr, &manager) != kSysOk) std::abort();
  ImgRegisterDecoders(manager);
  ImgDecSession* session = nullptr;
  if (ImgDecOpen(manager, s, kClassJpegDecoder, &session) == kSysOk) {
    int32_t wh[2] = {0, 0};
    ImgDecGetProp(session, kImgPropSize, wh, 8);
    if (wh[0] > 0 && wh[1] > 0 && static_cast<int64_t>(wh[0]) * wh[1] <= (1 << 22)) {
      const uint32_t bgr = 2;
      const int32_t out[2] = {(wh[0] + 2) / 3, (wh[1] + 2) / 3};
      const int32_t region[4] = {0, 0, out[0], out[1]};
      std::vector<uint8_t> buffer(static_cast<size_t>(out[0]) * 3 * out[1]);
      uint8_t* planes[3] = {buffer.data(), nullptr, nullptr};
      const int32_t strides[3] = {out[0] * 3, 0, 0};
      int32_t first = 0, count = out[1];
      if (ImgDecSetProp(session, kImgPropSessionRegion, region, 16) == kSysOk &&
          ImgDecSetProp(session, kImgPropOutFormat, &bgr, 4) == kSysOk &&
          ImgDecSetProp(session, kImgPropOutputSize, out, 8) == kSysOk)
        ImgDecDecodeFrame(session, planes, strides, &first, &count);
      ImgDecSetProp(session, kImgPropRegion, region, 16);  // leaves region mode
      const ImgRect src{0, 0, wh[0], wh[1]}, dst{0, 0, (wh[0] + 3) / 4, (wh[1] + 3) / 4};
      std::vector<uint8_t> scaled(static_cast<size_t>(dst.right) * 3 * dst.bottom);
      ImgDecDecodeScaled(session, 0.25, &src, &dst, scaled.data(), dst.right * 3, scaled.size());
    }
    ImgDecClose(session);
  }
  SysCompMgrDestroy(manager);
  SysFileClose(s);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  FuzzOneDecode(data, size);
  DecodeParts(data, size);
  return 0;
}
