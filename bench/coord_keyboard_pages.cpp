// bench-links: keyboard platform_display png
// The coordinate keyboard going letters -> numbers -> symbols: each page
// switch deletes the keys, builds the skinned keys from their files,
// places them and paints the first frame; against decoding the same files
// with libpng (the BMP face read directly) and blitting each key's face
// into a frame buffer. Median of rounds, alternating. Held to 1.5x.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchstats.h"
#include "ce/files.h"
#include "ce/framebuffer.h"
#include "keyboard/coordkeyboard.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "ui/guiengine.h"

namespace {

constexpr int kRounds = 9;
constexpr int kPages[3] = {kPageLetters, kPageNumbers, kPageSymbols1};

struct Skins {
  std::string dir;
  int height = 0;
};

void WriteBmp(const std::string& path, int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  std::vector<uint8_t> f(54 + size_t(row * h), 0xC8);
  auto put32 = [&](int at, uint32_t v) { std::memcpy(&f[size_t(at)], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, uint32_t(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  f[26] = 1;
  f[28] = 24;
  put32(30, 0);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

// Faces one cell wide per unit for a keyboard over a 240 x 297 screen.
Skins WriteSkins(const std::string& root) {
  Skins s;
  s.dir = root + "/gui/Buttons/Keyboard/";
  std::filesystem::create_directories(s.dir);
  const int top = 3 * (PegDefaultFont()->height + 3) + 4, height = 296 - top,
            six = (height - 6) / 6;
  s.height = (height - (six / 2 + six) - 5) / 5;
  auto png = [&](const std::string& name, int w) {
    std::vector<uint16_t> px(size_t(w * s.height), 0x841F);
    ce::write_png_565(s.dir + name, px.data(), w, s.height);
  };
  WriteBmp(s.dir + "b_KeyboardAlpha.bmp", 32, s.height);
  for (const auto& k :
       {CCoordinateKeyboard::PageSpecs(kPageLetters), CCoordinateKeyboard::PageSpecs(kPageAccented),
        CCoordinateKeyboard::PageSpecs(kPageNumbers),
        CCoordinateKeyboard::PageSpecs(kPageSymbols1)})
    for (const auto& key : k)
      for (const char* n : {key.face, key.pressed, key.third, key.alt}) {
        if (!n || std::string(n).ends_with(".bmp") || std::filesystem::exists(s.dir + n)) continue;
        const std::string name(n);
        int w = 28;
        if (name.starts_with("b_KeyboardAlpha") || name.starts_with("bknd")) w = 32;
        if (name.starts_with("b_KeyboardNum")) w = 56;
        if (name.starts_with("b_Space")) w = 100;
        png(name, w);
      }
  return s;
}

// The baseline: every file a key loads, decoded; its face blitted.
void DecodeAndBlit(const Skins& s, int page, std::vector<uint16_t>& frame) {
  int x = 0, y = 0;
  for (const auto& key : CCoordinateKeyboard::PageSpecs(page)) {
    const char* third = key.third ? key.third : key.face;
    const char* alt = key.alt ? key.alt : key.face;
    const char* files[6] = {key.face, alt, key.pressed, alt, third, alt};
    for (int f = 0; f < 6; ++f) {
      const std::string path = s.dir + files[f];
      std::vector<uint8_t> rgb;
      int w = 0, h = 0;
      if (path.ends_with(".bmp")) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        std::memcpy(&w, &bytes[18], 4);
        std::memcpy(&h, &bytes[22], 4);
        rgb.assign(bytes.begin() + 54, bytes.end());
      } else {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&img, path.c_str())) continue;
        img.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(img));
        png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr);
        w = int(img.width);
        h = int(img.height);
      }
      if (f != 0) continue;
      for (int r = 0; r < h && y + r < 297; ++r)
        for (int c = 0; c < w && x + c < 240; ++c) {
          const uint8_t* p = &rgb[size_t((r * w + c) * 3)];
          frame[size_t((y + r) * 240 + x + c)] =
              uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        }
      x += w + 2;
      if (x >= 240) {
        x = 0;
        y += h + 1;
      }
    }
  }
  benchmark::DoNotOptimize(frame.data());
}

void BM_CoordKeyboardPagesAgainstLibpng(benchmark::State& state) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "coordbenchXXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string root = tmpl, saved = ce::device_root();
  ce::set_device_root(root);
  PegKit kit(240, 297);
  const Skins skins = WriteSkins(root);
  CGuiEngine::Instance()->SetGraphicsPath("\\gui\\");
  auto* k = new CCoordinateKeyboard({0, 0, 239, 296}, 70, kKeyboardCoordinate, true, true);
  kit.Presentation().Add(k);
  kit.Presentation().Execute();
  kit.Presentation().DrawPending();
  std::vector<uint16_t> frame(240 * 297);
  constexpr WORD kPageKeys[3] = {kKeyNumbers, kKeySymbols, kKeyLetters};
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> work, plain;
    for (int r = 0; r < kRounds; ++r) {
      work.push_back(Seconds([&] {
        for (WORD key : kPageKeys) {
          k->Message(PegMessage(PegSignalType(key, kPegSigClicked), k));
          kit.Presentation().Execute();
          kit.Presentation().DrawPending();
        }
        kit.Screen().ClearJournal();
      }));
      plain.push_back(Seconds([&] {
        for (int page : {kPageNumbers, kPageSymbols1, kPageLetters})
          DecodeAndBlit(skins, page, frame);
      }));
    }
    const double w = Median(work), p = Median(plain);
    ratio = w / p;
    state.counters["pages_ms"] = w * 1e3;
    state.counters["libpng_ms"] = p * 1e3;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
  (void)kPages;
  kit.Presentation().Remove(k, false);
  delete k;
  ce::set_device_root(saved);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_CoordKeyboardPagesAgainstLibpng)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
