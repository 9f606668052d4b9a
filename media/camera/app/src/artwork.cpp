// The screens' artwork, drawn by program at first use and packed as the
// engine's bitmap resources; the fonts packed from the DejaVu face.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camapp/views.h"
#include "camassets/fontpack.h"
#include "camassets/lzwpack.h"
#include "ce/bytes.h"

namespace camapp::views {
namespace {

struct Packed {
  std::vector<uint8_t> bytes;
  camui::GeResourceImage image{};
  camui::GeFontResource font{};
  camui::ResourceEntry table[1]{};
};

using Painter = std::function<uint32_t(int32_t x, int32_t y)>;

const camui::ResourceEntry* Picture(std::vector<std::unique_ptr<Packed>>& keep, int32_t w,
                                    int32_t h, const Painter& paint) {
  std::vector<uint8_t> raw(size_t(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) ce::put_le32(&raw[(size_t(y) * w + x) * 4], paint(x, y));
  auto p = std::make_unique<Packed>();
  p->bytes = camassets::LzwEncode(raw.data(), raw.size());
  p->image = camui::GeResourceImage{w, h, p->bytes.data(), uint32_t(p->bytes.size()), 0};
  p->table[0] = camui::ResourceEntry{0, &p->image};
  keep.push_back(std::move(p));
  return keep.back()->table;
}

const camui::ResourceEntry* PackedFont(std::vector<std::unique_ptr<Packed>>& keep, int32_t px) {
  const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string error;
  auto p = std::make_unique<Packed>();
  p->bytes = camassets::PackFont(camassets::AsciiFontSpec(kFace, px), &error);
  if (p->bytes.empty()) return nullptr;
  p->font = camui::GeFontResource{p->bytes.data(), uint32_t(p->bytes.size())};
  p->table[0] = camui::ResourceEntry{0, &p->font};
  keep.push_back(std::move(p));
  return keep.back()->table;
}

bool InRoundRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t r) {
  const int32_t cx = x < r ? r : x >= w - r ? w - r - 1 : x;
  const int32_t cy = y < r ? r : y >= h - r ? h - r - 1 : y;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// 0xAARRGGBB words.
constexpr uint32_t kBar = 0xFF182838u, kEdge = 0xFF6890B0u, kClear = 0;

Artwork Make(std::vector<std::unique_ptr<Packed>>& k) {
  Artwork a{};
  // Bars above and below the picture (rows 40 to 219 stay clear).
  a.frameA = Picture(k, 240, 297, [](int32_t, int32_t y) {
    if (y >= 40 && y < 220) return kClear;
    return y == 39 || y == 220 ? kEdge : kBar;
  });
  // The small clip layout: a 160 x 120 window in the middle of the picture.
  a.frameB = Picture(k, 240, 297, [](int32_t x, int32_t y) {
    if (x >= 40 && x < 200 && y >= 70 && y < 190) return kClear;
    if (y >= 40 && y < 220) return 0xE0000000u;
    return y == 39 || y == 220 ? kEdge : kBar;
  });
  a.photoIcon = Picture(k, 36, 26, [](int32_t x, int32_t y) {
    const int32_t dx = x - 18, dy = y - 14;
    if (dx * dx + dy * dy <= 25) return 0xFF1C1C1Cu;
    if (dx * dx + dy * dy <= 49) return 0xFFE0E0E0u;
    if (y >= 6 && y < 24 && x >= 3 && x < 33) return 0xFF9AA4ACu;
    if (y >= 2 && y < 6 && x >= 12 && x < 24) return 0xFF9AA4ACu;
    return kClear;
  });
  a.videoIcon = Picture(k, 36, 26, [](int32_t x, int32_t y) {
    if (y >= 6 && y < 20 && x >= 3 && x < 24) return 0xFF9AA4ACu;
    if (x >= 24 && x < 33 && std::abs(y - 13) <= (x - 24)) return 0xFF9AA4ACu;
    return kClear;
  });
  a.storageIcon = Picture(k, 30, 30, [](int32_t x, int32_t y) {
    if (x < 6 || x >= 24 || y < 3 || y >= 27) return kClear;
    if (y < 8 && x >= 18) return kClear;  // the card's cut corner
    return y >= 10 && y < 14 && x >= 9 && x < 21 ? 0xFF303840u : 0xFF2F7FD0u;
  });
  auto button = [&](uint32_t face) {
    return Picture(k, 36, 26, [face](int32_t x, int32_t y) {
      if (!InRoundRect(x, y, 36, 26, 5)) return kClear;
      if ((y == 9 || y == 13 || y == 17) && x >= 10 && x < 26) return 0xFFFFFFFFu;
      return face;
    });
  };
  a.menuButton = button(0xFF405868u);
  a.menuButtonPressed = button(0xFFE08020u);
  a.recordingDot = Picture(k, 16, 16, [](int32_t x, int32_t y) {
    const int32_t dx = 2 * x - 15, dy = 2 * y - 15;
    return dx * dx + dy * dy <= 196 ? 0xFFE02020u : kClear;
  });
  a.zoomBar = Picture(k, 212, 15, [](int32_t x, int32_t y) {
    if (!InRoundRect(x, y, 212, 15, 7)) return kClear;
    return (x == 106 || x == 3 || x == 208) && y > 3 && y < 12 ? 0xFFFFFFFFu : 0xFF304050u;
  });
  a.zoomMarker = Picture(k, 13, 8, [](int32_t x, int32_t y) {
    return std::abs(2 * x - 12) <= 2 * (7 - y) ? 0xFFF0C020u : kClear;
  });
  a.zoomIcon = Picture(k, 16, 17, [](int32_t x, int32_t y) {
    const int32_t dx = x - 6, dy = y - 6;
    const int32_t d = dx * dx + dy * dy;
    if (d >= 16 && d <= 30) return 0xFFFFFFFFu;
    if (x >= 9 && y >= 9 && std::abs(x - y) <= 1 && x < 15) return 0xFFFFFFFFu;
    return kClear;
  });
  a.header = Picture(k, 186, 24, [](int32_t x, int32_t y) {
    return InRoundRect(x, y, 186, 48, 8) ? 0xF0204878u : kClear;
  });
  a.footer = Picture(k, 186, 11, [](int32_t x, int32_t y) {
    return InRoundRect(x, y + 11, 186, 22, 8) ? 0xF0204878u : kClear;
  });
  a.item =
      Picture(k, 186, 26, [](int32_t, int32_t y) { return y == 0 ? 0xFFB8C4D0u : 0xF0E8ECF0u; });
  a.itemSelected = Picture(k, 186, 26, [](int32_t, int32_t y) {
    const uint32_t g = uint32_t(0xC0 - y * 3);
    return 0xFF000000u | (0xF0u << 16) | (g << 8) | 0x30u;
  });
  a.smallFont = PackedFont(k, 13);
  a.largeFont = PackedFont(k, 17);
  return a;
}

}  // namespace

const Artwork& GetArtwork() {
  static std::vector<std::unique_ptr<Packed>> keep;
  static const Artwork art = Make(keep);
  return art;
}

}  // namespace camapp::views
