// A UI engine with a 240 x 297 root for the framework tests, the packed
// DejaVu font as a resource, events made as the window bridge makes them,
// and small bitmap resources packed with the LZW encoder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camassets/fontpack.h"
#include "camassets/lzwpack.h"
#include "camui/uiforms.h"
#include "ce/bytes.h"

namespace camui::test {

// The packed face as a one-entry resource table (all languages).
inline const ResourceEntry* font_table(int32_t pixels) {
  struct Packed {
    std::vector<uint8_t> bytes;
    GeFontResource res;
    ResourceEntry table[1];
  };
  static std::map<int32_t, std::unique_ptr<Packed>> fonts;  // once per size for the run
  std::unique_ptr<Packed>& p = fonts[pixels];
  if (!p) {
    auto s = camassets::AsciiFontSpec("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", pixels);
    std::string error;
    p.reset(new Packed{camassets::PackFont(s, &error), {}, {}});
    EXPECT_FALSE(p->bytes.empty()) << error;
    p->res = GeFontResource{p->bytes.data(), uint32_t(p->bytes.size())};
    p->table[0] = ResourceEntry{0, &p->res};  // language 0: every language
  }
  return p->table;
}

// A bitmap resource of w x h colour words, packed as the engine reads it.
struct PackedImage {
  std::vector<uint8_t> stream;
  GeResourceImage image;
  ResourceEntry table[1];
  PackedImage(int32_t w, int32_t h, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> raw(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) ce::put_le32(&raw[i * 4], words[i]);
    stream = camassets::LzwEncode(raw.data(), raw.size());
    image = GeResourceImage{w, h, stream.data(), uint32_t(stream.size()), 0};
    table[0] = ResourceEntry{0, &image};
  }
  PackedImage(const PackedImage&) = delete;
};

inline Core::KeyEvent* key_event(int32_t code, int32_t x = 0, int32_t y = 0) {
  auto* e = Create<Core::KeyEvent>();
  e->Initialize(code, 1);
  e->x = x;
  e->y = y;
  return e;
}

class UiEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    GenFontSetCacheLimit(10000);
    root = Create<Core::Root>();
    RootsetAdd(root);
    root->InitCanvas(240, 297);
    root->UpdateScreen();
  }
  void TearDown() override {
    RootsetRemove(root);
    ReclaimMemory();
    EXPECT_EQ(GetRuntimeCounts().objects, 0u);
    SetLanguage(0);
    GenFontFlushCache();
  }
  Resources::Font* font(int32_t pixels = 13) {
    return Resource<Resources::Font>(font_table(pixels));
  }
  uint32_t pixel(int32_t x, int32_t y) { return root->canvas->surface->pixels[y * 240 + x]; }
  Core::Root* root = nullptr;
};

}  // namespace camui::test
