// libFuzzer target: any bytes as a JPEG file through the marker parsing of
// the test driver, then the entropy decoder and input stream: every MCU in
// order, then in an order drawn from the input, at a scale drawn from it,
// with a small input buffer and few checkpoints. Nothing may read outside
// its buffers or overflow, whatever the tables and coded data hold.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jpegdriver.h"
#include "media/jpeg_decoder.h"
#include "trek_fuzz_seeds.h"
#include "turbo_oracle.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  for (int32_t kind : {0, 1, 2, 3, 4}) {
    const TestPlanes p = MakePlanes(kind, 40, 24, kind == 2 ? 2 : 0);
    JpegDriverEncodeParams params;
    params.width = 40;
    params.height = 24;
    params.kind = kind;
    std::vector<uint8_t> bytes;
    if (JpegDriverEncodeToBytes(&bytes, params, p.ptr, p.pitch) == 0) seeds.add(bytes);
  }
  // Restart intervals come from the library's writer.
  seeds.add(TurboEncodeScanlines(MakePlanes(1, 48, 32, 1), 90, 1));
  seeds.add(TurboEncodeScanlines(MakePlanes(4, 24, 16, 2), 100, 3));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  SysFile* f = SysMemFileOpen(bytes.data(), static_cast<int32_t>(size));
  if (!f) return 0;
  JpegDriverDecoder* d = nullptr;
  if (JpegDriverDecoderOpen(f, 4096 + (data[size - 1] & 3) * 1000, 64 + (data[size - 2] % 16) * 8,
                            &d) == 0) {
    JpegDecContext* c = JpegDriverContext(d);
    if (static_cast<int64_t>(c->width) * c->height <= (1 << 18)) {
      const int32_t scale = 1 << (data[size - 3] & 3);
      JpegDriverImage first, second;
      JpegDriverSetScale(d, scale, data[size - 4] & 1, &first);
      const int32_t a = JpegDriverDecodeAll(d, &first);
      int32_t cols = 0, rows = 0;
      JpegDriverGrid(d, &cols, &rows);
      std::vector<int32_t> order;
      for (int32_t m = cols * rows - 1; m >= 0; --m)
        order.push_back((m * 7 + data[m % size]) % (cols * rows));
      JpegDriverSetScale(d, scale, data[size - 4] & 1, &second);
      const int32_t b = JpegDriverDecodeAll(d, &second, order);
      // A failed read is the only failure a memory stream can give.
      if ((a != 0 && a != kJpegReadFailed) || (b != 0 && b != kJpegReadFailed)) std::abort();
    }
    JpegDriverDecoderClose(d);
  }
  SysFileClose(f);
  return 0;
}
