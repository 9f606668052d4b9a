// libFuzzer target: bytes as a WBMP file through the decoder, at its own
// size and shrunk, then through the codec component in a decode session.
// Every row lands in a buffer of exactly the output's rows; a refusal is a
// status, never a crash or a read past the stream. Build by hand with
// clang and -fsanitize=fuzzer,address (scripts/fuzz.sh).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/imageprocessing.h"
#include "imaging/navimageengine.h"
#include "media/imgtype.h"
#include "testimages/writers.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  std::vector<uint8_t> bits(37 * 11);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i % 3 == 0);
  seeds.add(imgw::Wbmp(37, 11, bits));
  seeds.add(imgw::Wbmp(1, 1, {1}));
  seeds.add(imgw::Wbmp(200, 3, std::vector<uint8_t>(600, 1)));
}

void Rows(WbmpDecoder* d) {
  int32_t w = 0, h = 0;
  WbmpGetOutputSize(d, &w, &h);
  if (w <= 0 || h <= 0) std::abort();
  const int32_t pitch = (w + 31) / 32 * 4;
  std::vector<uint8_t> out(static_cast<size_t>(pitch) * 4);
  for (int32_t y = 0; y < h;) {
    int32_t first = -1, got = 0;
    if (WbmpReadRows(d, out.data(), 4, &first, &got) != 0) break;
    if (got <= 0 || got > 4 || first != y) std::abort();
    y += got;
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  uint8_t empty = 0;
  for (int pass = 0; pass < 2; ++pass) {
    SysFile* s = SysMemFileOpen(bytes.empty() ? &empty : bytes.data(), static_cast<int32_t>(size));
    WbmpDecoder* d = nullptr;
    if (WbmpOpen(s, &d) == 0) {
      int32_t w = pass == 0 ? 0 : 7, h = pass == 0 ? 0 : 5;
      WbmpSetOutputSize(d, &w, &h);
      // A picture whose rows cannot be in the stream is refused by its
      // first short row; none bigger than the fuzzer's input is walked.
      if (static_cast<int64_t>(w) * h <= (1 << 22)) Rows(d);
      WbmpClose(d);
    }
    SysFileClose(s);
  }
  SysCompMgr* manager = nullptr;
  if (SysCompMgrCreate(nullptr, &manager) != 0) std::abort();
  NavEngineRegister(manager);
  SysFile* s = SysMemFileOpen(bytes.empty() ? &empty : bytes.data(), static_cast<int32_t>(size));
  ImageBuffer b{};
  b.format = kFormatRgb565;
  b.width = 16, b.height = 16;
  if (ImageDecodeToBuffer(manager, s, kImgTypeWbmp, &b) == 0) ImageBufferFree(&b);
  SysFileClose(s);
  SysCompMgrDestroy(manager);
  return 0;
}
