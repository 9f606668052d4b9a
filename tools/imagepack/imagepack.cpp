// Writes an image pack from a manifest (tools/imagepack/manifest.h).
// Usage: imagepack MANIFEST OUT [ART_DIR]
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "manifest.h"
#include "peg/pegresource.h"
#include "ui/imagepack.h"

// Reads the manifest, hands every image and font to the writer, and writes the built pack in one
// go. Returns 2 for wrong usage and 1 for any other failure; the output is opened only after the
// whole pack is built, so a bad manifest leaves an existing file untouched.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: imagepack MANIFEST OUT [ART_DIR]\n");
    return 2;
  }
  imagemanifest::Manifest manifest;
  if (!imagemanifest::Read(argv[1], argc == 4 ? argv[3] : "", &manifest, "imagepack")) return 1;
  ImagePackWriter writer;
  // Sized once up front, so the elements never move while the writer is being filled; their data
  // pointers lead into the manifest's pixels, which also live until after Build.
  std::vector<PegBitmap> bitmaps(manifest.images.size());
  for (size_t i = 0; i < manifest.images.size(); ++i) {
    const imagemanifest::Image& image = manifest.images[i];
    // The manifest reader leaves the pixels empty for a BMP entry, which it only measures.
    if (image.pixels.empty()) {
      std::fprintf(stderr, "imagepack: image %u: a pack takes no BMP file\n", image.id);
      return 1;
    }
    PegBitmap& b = bitmaps[i];
    b = PegBitmap{};
    if (image.keyed) {
      b.flags = kPegBitmapColourKey;
      b.transparent = imagemanifest::kClear;
    }
    b.bpp = 16;
    b.width = static_cast<WORD>(image.width);
    b.height = static_cast<WORD>(image.height);
    b.data = reinterpret_cast<const BYTE*>(image.pixels.data());
    writer.AddImage(image.id, b);
  }
  for (const imagemanifest::Font& f : manifest.fonts) {
    // The reader checks only that the kit font is a number; whether such a font exists is found
    // out here.
    const PegFont* font = PegGetFont(static_cast<DWORD>(f.kitFont));
    if (!font) {
      std::fprintf(stderr, "imagepack: font %u: no such kit font\n", f.id);
      return 1;
    }
    writer.AddFont(f.id, *font);
  }
  const std::vector<uint8_t> pack = writer.Build();
  FILE* out = std::fopen(argv[2], "wb");
  // The order matters: nothing is written without an open file, and fclose is checked because
  // buffered bytes may fail only when they are flushed.
  if (!out || std::fwrite(pack.data(), 1, pack.size(), out) != pack.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "imagepack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
