// libFuzzer target: any bytes as a JPEG file, read by the Exif reader.
#include "media/exifreader.h"
#include "tagfuzz.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  using namespace tagtest;
  for (bool little : {true, false}) {
    seeds.add(Jpeg(Tiff(little, {{271, 2, 4, Ascii("Cam")}, {274, 3, 1, Short(little, 1)}},
                        {{36867, 2, 20, Ascii("2008:07:14 10:23:45")},
                         {40962, 4, 1, Long(little, 2048)},
                         {37510, 7, 12, Str(std::string("ASCII\0\0\0hey!", 12))}})));
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  SysFile* f = tagfuzz::Open(data, size);
  ExifInfo* x = nullptr;
  if (ExifRead(f, &x, kExifParse) == 0) ExifFree(x);
  SysFileClose(f);
  // The parser alone on the same bytes as TIFF data.
  ExifInfo* direct = static_cast<ExifInfo*>(std::calloc(1, sizeof(ExifInfo)));
  direct->valid = 1;
  ExifParseTiff(data, static_cast<int64_t>(size), direct);
  ExifFree(direct);
  return 0;
}
