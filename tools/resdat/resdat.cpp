// Writes the window kit's res.dat from a manifest of the image tools
// (tools/imagepack/manifest.h): a header word, one 12-byte entry (id,
// size, offset) per id from the lowest to the highest in the manifest,
// then the pictures. PNG and BMP entries go in as their files; drawn
// kinds as 24-bit BMP files. Ids the manifest skips get a 1 x 1 picture,
// since the kit finds an entry by its distance from the first.
// Usage: resdat MANIFEST OUT [ART_DIR]
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "manifest.h"

namespace {

void Le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A bottom-up 24-bit BMP of RGB565 pixels.
std::vector<uint8_t> Bmp24(int32_t w, int32_t h, const std::vector<uint16_t>& px) {
  const uint32_t stride = (static_cast<uint32_t>(w) * 24 + 31) / 32 * 4;
  std::vector<uint8_t> out = {'B', 'M'};
  Le32(out, 54 + stride * static_cast<uint32_t>(h));
  Le32(out, 0);
  Le32(out, 54);
  Le32(out, 40);
  Le32(out, static_cast<uint32_t>(w));
  Le32(out, static_cast<uint32_t>(h));
  out.push_back(1), out.push_back(0), out.push_back(24), out.push_back(0);
  for (int i = 0; i < 6; ++i) Le32(out, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t p = px[static_cast<size_t>(y) * w + x];
      const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      out.push_back(static_cast<uint8_t>((b << 3) | (b >> 2)));
      out.push_back(static_cast<uint8_t>((g << 2) | (g >> 4)));
      out.push_back(static_cast<uint8_t>((r << 3) | (r >> 2)));
    }
    for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !bytes->empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: resdat MANIFEST OUT [ART_DIR]\n");
    return 2;
  }
  imagemanifest::Manifest manifest;
  if (!imagemanifest::Read(argv[1], argc == 4 ? argv[3] : "", &manifest, "resdat")) return 1;
  if (manifest.images.empty()) {
    std::fprintf(stderr, "resdat: %s lists no image\n", argv[1]);
    return 1;
  }
  if (!manifest.fonts.empty()) std::fprintf(stderr, "resdat: fonts are not part of res.dat\n");
  std::map<uint32_t, std::vector<uint8_t>> pictures;
  for (const imagemanifest::Image& image : manifest.images) {
    std::vector<uint8_t>& bytes = pictures[image.id];
    if (image.kind == "png" || image.kind == "bmp") {
      if (!ReadFile(image.file, &bytes)) {
        std::fprintf(stderr, "resdat: cannot read %s\n", image.file.c_str());
        return 1;
      }
    } else {
      bytes = Bmp24(image.width, image.height, image.pixels);
    }
  }
  const uint32_t first = pictures.begin()->first, last = pictures.rbegin()->first;
  const uint32_t count = last - first + 1;
  if (count > 65536) {
    std::fprintf(stderr, "resdat: ids %u to %u span too many entries\n", first, last);
    return 1;
  }
  const std::vector<uint8_t> filler = Bmp24(1, 1, {0});
  std::vector<uint8_t> out;
  Le32(out, 0x31534552);  // "RES1"
  std::vector<uint8_t> data;
  uint64_t at = 4 + uint64_t(count) * 12;
  for (uint32_t id = first; id <= last; ++id) {
    auto it = pictures.find(id);
    const std::vector<uint8_t>& bytes = it == pictures.end() ? filler : it->second;
    if (at + bytes.size() > 0xFFFFFFFFu) {
      std::fprintf(stderr, "resdat: the pictures pass 4 GiB\n");
      return 1;
    }
    Le32(out, id);
    Le32(out, static_cast<uint32_t>(bytes.size()));
    Le32(out, static_cast<uint32_t>(at));
    data.insert(data.end(), bytes.begin(), bytes.end());
    at += bytes.size();
  }
  out.insert(out.end(), data.begin(), data.end());
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "resdat: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
