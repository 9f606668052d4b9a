// The wizard's own resources: the page templates, the header pictures
// (155: 8 bits with a palette, 158: 24 bits) and the 16 x 16 step icons,
// drawn here at first use.
#include <ce/bytes.h>
#include <ce/resources.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "uplift/wizard.h"

namespace uplift {

namespace {

// Holds the wizard's page templates as text and computes its pictures and icons as
// device-independent bitmaps in memory. RegisterWizardResources builds the whole set once, keeps
// it in a Store for the life of the process and hands its table to the resource layer. Picture8
// and Picture24 draw the same landscape through Shade, and Header supplies the 40 bytes that begin
// each bitmap.
const char kWelcome[] =
    "DIALOG 311 169 \"Tolvanex Software Update Wizard\"\n"
    "FONT 8 \"MS Sans Serif\"\n"
    "CTEXT 1016 7 16 297 18 \"Target model\"\n"
    "CTEXT 1017 7 38 297 18 \"\"\n"
    "CTEXT 1018 7 70 297 26 \"Note\"\n"
    "CTEXT 1019 7 100 297 26 \"Warning\"\n"
    "CTEXT -1 7 140 297 18 \"Plug in\"\n";

const char kLicence[] =
    "DIALOG 312 170 \"Licence Agreement\"\n"
    "FONT 8 \"MS Sans Serif\"\n"
    "RICHEDIT 1013 0 0 312 148 \"\"\n"
    "AUTOCHECKBOX 1014 0 154 312 12 \"I agree\"\n";

const char kProgress[] =
    "DIALOG 317 167 \"Unit Update\"\n"
    "FONT 8 \"MS Sans Serif\"\n"
    "CTEXT 1007 0 0 317 12 \"Status\"\n"
    "EDITRO 1006 0 14 317 22 \"\"\n"
    "PROGRESS 1005 0 42 317 10\n"
    "PROGRESS 1004 0 56 317 10\n"
    "ICON 1009 20 78 11 10\n"
    "LTEXT 1017 36 78 240 10 \"Step 1\"\n"
    "ICON 1012 20 94 11 10\n"
    "LTEXT 1018 36 94 240 10 \"Step 2\"\n"
    "ICON 1010 20 110 11 10\n"
    "LTEXT 1019 36 110 240 10 \"Step 3\"\n"
    "ICON 1011 20 126 11 10\n"
    "LTEXT 1020 36 126 240 10 \"Step 4\"\n";

// Writes a 40-byte bitmap header: 4 + 4 + 4 + 2 + 2 bytes, then six zero words of 4 bytes. The
// zeros mean no compression and, at 8 bits, a full palette of 256 colours. The height is positive,
// so the rows that follow must run from the bottom up.
std::vector<uint8_t> Header(int32_t w, int32_t h, uint16_t bits) {
  std::vector<uint8_t> v;
  ce::append_le32(v, 40);
  ce::append_le32(v, static_cast<uint32_t>(w));
  ce::append_le32(v, static_cast<uint32_t>(h));
  ce::append_le16(v, 1);
  ce::append_le16(v, bits);
  for (int i = 0; i < 6; ++i) ce::append_le32(v, 0);
  return v;
}

// The header picture: a sky fading to white over two ridges.
uint8_t Shade(int32_t x, int32_t y, int32_t w, int32_t h) {
  const double ridge1 = h * (0.62 + 0.18 * std::sin(x * 6.28 / w * 1.5));
  const double ridge2 = h * (0.78 + 0.10 * std::sin(x * 6.28 / w * 3.1 + 1.0));
  if (y > ridge2) return 200;
  if (y > ridge1) return 160;
  // The sky stays below 120, since y is less than h: at h = 36, row 20 gives 66. Picture8 relies
  // on this, as its palette has sky colours below 128 and greens from there on, where the ridges'
  // 160 and 200 fall.
  return static_cast<uint8_t>(y * 120 / h);
}

std::vector<uint8_t> Picture8(int32_t w, int32_t h) {
  std::vector<uint8_t> v = Header(w, h, 8);
  for (int i = 0; i < 256; ++i) {  // blue, green, red, 0
    if (i < 128) {
      // The blue half runs from (255, 150, 90) at entry 0 to white at entry 127.
      v.insert(v.end(), {255, static_cast<uint8_t>(150 + i * 105 / 127),
                         static_cast<uint8_t>(90 + i * 165 / 127), 0});
    } else {
      const uint8_t g = static_cast<uint8_t>(60 + (i - 128));
      v.insert(v.end(), {static_cast<uint8_t>(g / 2), g, static_cast<uint8_t>(g / 3), 0});
    }
  }
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 330 gives a stride of 332, with
  // two zero bytes closing the row.
  const int32_t stride = (w + 3) / 4 * 4;
  for (int32_t row = h - 1; row >= 0; --row) {
    std::vector<uint8_t> line(static_cast<size_t>(stride), 0);
    for (int32_t x = 0; x < w; ++x) line[static_cast<size_t>(x)] = Shade(x, row, w, h);
    v.insert(v.end(), line.begin(), line.end());
  }
  return v;
}

std::vector<uint8_t> Picture24(int32_t w, int32_t h) {
  std::vector<uint8_t> v = Header(w, h, 24);
  const int32_t stride = (w * 3 + 3) / 4 * 4;
  for (int32_t row = h - 1; row >= 0; --row) {
    std::vector<uint8_t> line(static_cast<size_t>(stride), 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t s = Shade(x, row, w, h);
      // Here the shade is mixed into a colour directly, in the order blue, green, red: a shade of
      // 66 becomes 222, 178, 66.
      line[static_cast<size_t>(3 * x)] = static_cast<uint8_t>(255 - s / 2);
      line[static_cast<size_t>(3 * x + 1)] = static_cast<uint8_t>(200 - s / 3);
      line[static_cast<size_t>(3 * x + 2)] = s;
    }
    v.insert(v.end(), line.begin(), line.end());
  }
  return v;
}

// A 16 x 16 icon, 32 bits, alpha 0 outside its shape.
enum class Glyph { kTick, kPlay, kWarning, kCross };

std::vector<uint8_t> Icon(Glyph g) {
  std::vector<uint8_t> v = Header(16, 16, 32);
  for (int32_t row = 15; row >= 0; --row)
    for (int32_t x = 0; x < 16; ++x) {
      const double dx = x - 7.5, dy = row - 7.5;
      // The round shape covers rows and columns 1 to 14. The warning sign replaces it with a
      // triangle, two pixels wide at row 2 and 16 at row 14.
      bool inside = dx * dx + dy * dy <= 56;
      uint8_t r = 0, gr = 160, b = 0;
      bool mark = false;
      switch (g) {
        case Glyph::kTick:
          // Two strokes meet at column 7, row 11: a short one coming down from column 4, row 8,
          // and a long one going up to column 12, row 6.
          mark =
              (row - 8 == x - 4 && x >= 4 && x <= 7) || (row == 11 - (x - 7) && x >= 7 && x <= 12);
          break;
        case Glyph::kPlay: mark = x >= 5 && x <= 11 && std::abs(row - 7.5) <= (11 - x) * 0.6; break;
        case Glyph::kCross:
          r = 200, gr = 0;
          mark = (x >= 4 && x <= 11) && (x == row || x == 15 - row);
          break;
        case Glyph::kWarning:
          r = 240, gr = 200;
          inside = row >= 2 && row <= 14 && std::abs(dx) <= (row - 1) * 0.6;
          mark = (x == 7 || x == 8) && ((row >= 5 && row <= 10) || row == 12);
          break;
      }
      if (mark) {
        r = gr = b = g == Glyph::kWarning ? 0 : 255;
      }
      v.insert(v.end(), {b, gr, r, static_cast<uint8_t>(inside ? 255 : 0)});
    }
  return v;
}

// The entries point into the bytes of blocks and the table points at entries, so neither may
// change once the table is made.
struct Store {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<CeResource> entries;
  CeResourceTable table{};
};

}  // namespace

void RegisterWizardResources() {
  static Store* store = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    store = new Store;
    auto add = [](UINT type, UINT id, std::vector<uint8_t> bytes) {
      store->blocks.push_back(std::move(bytes));
      const auto& b = store->blocks.back();
      store->entries.push_back({type, id, b.data(), static_cast<DWORD>(b.size())});
    };
    store->blocks.reserve(16);
    // The size less one leaves out the null that ends the string literal.
    add(RT_DIALOG, 103, {kProgress, kProgress + sizeof kProgress - 1});
    add(RT_DIALOG, 104, {kWelcome, kWelcome + sizeof kWelcome - 1});
    add(RT_DIALOG, 105, {kLicence, kLicence + sizeof kLicence - 1});
    add(RT_BITMAP, 155, Picture8(330, 36));
    add(RT_BITMAP, 158, Picture24(164, 314));
    add(RT_ICON, 138, Icon(Glyph::kTick));
    add(RT_ICON, 139, Icon(Glyph::kPlay));
    add(RT_ICON, 156, Icon(Glyph::kWarning));
    add(RT_ICON, 136, Icon(Glyph::kCross));
    // Filled in after the last add, because a growing entries vector moves its elements and would
    // leave an earlier pointer dangling.
    store->table = {static_cast<UINT>(store->entries.size()), store->entries.data()};
  });
  ce::set_program_resources(&store->table);
}

}  // namespace uplift
